// Pointers carried in a message's 32-bit lParam (WM_SETTEXT, WM_GETTEXT, WM_CREATE's
// parameter block...). A 64-bit pointer does not fit, so the sender registers it for the time of
// the call and passes a token; the receiver turns the token back into the pointer.
//
// Contract: tokens are nonzero, distinct while registered, and valid only on the current
// context while their ScopedPointerParam lives; ParamPointer gives nullptr for anything else.
#pragma once

#include "win16/wintypes.h"

namespace platform {

class ScopedPointerParam {
  public:
    explicit ScopedPointerParam(const void* pointer);
    ~ScopedPointerParam();
    ScopedPointerParam(const ScopedPointerParam&) = delete;
    ScopedPointerParam& operator=(const ScopedPointerParam&) = delete;
    LPARAM value() const { return token_; }

  private:
    LPARAM token_;
};

void* ParamPointer(LPARAM lParam);

}  // namespace platform
