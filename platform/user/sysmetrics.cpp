// GetSystemMetrics: the measures of a VGA screen with Windows 3.1's standard frame sizes.
#include "platform/kernel/penwin.h"
#include "platform/platform.h"
#include "platform/user/window.h"
#include "win16/user.h"

using namespace platform;

int16_t GetSystemMetrics(int16_t index) {
    switch (index) {
        case SM_CXSCREEN:
            return int16_t(ScreenWidth());
        case SM_CYSCREEN:
            return int16_t(ScreenHeight());
        case SM_CYCAPTION:  // the caption bar with a border line above and below
            return int16_t(frame::kCaption + 2 * frame::kBorder);
        case SM_CXBORDER:
        case SM_CYBORDER:
            return int16_t(frame::kBorder);
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME:
            return int16_t(frame::kDialogFrame);
        case SM_CXICON:
        case SM_CYICON:
            return 32;
        case SM_PENWINDOWS:
            return int16_t(PenModuleHandle());
        default:
            return 0;
    }
}
