// MessageBeep: the platform has no sound, so a beep is counted for tests to see.
#include "platform/core/context.h"
#include "platform/platform.h"
#include "win16/user.h"

namespace platform {

namespace {
struct Beeps {
    int count = 0;
};
}  // namespace

int BeepCount() {
    return Current().Get<Beeps>().count;
}

}  // namespace platform

void MessageBeep(UINT) {
    ++platform::Current().Get<platform::Beeps>().count;
}
