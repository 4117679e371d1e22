// LogProblem: the program's way to tell the user what it cannot show, through the one place
// every system's telling lives (os::ReportProblem).
#include "platform/core/context.h"
#include "platform/os/os.h"
#include "win16/user.h"

void LogProblem(LPCSTR text) {
    if (text == nullptr || IS_INTRESOURCE(text))
        return;
    platform::os::ReportProblem(std::string("fendash: ") + text,
                                platform::Current().options().windowsDirectory);
}
