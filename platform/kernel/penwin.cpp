// The pen extension as the program sees it: a module whose RegisterPenApp GetProcAddress finds.
// No pen extension exists here; tests install a stand-in to exercise the program's use of it.
#include "platform/core/context.h"
#include "platform/kernel/penwin.h"
#include "win16/user.h"

namespace platform {

namespace {
struct PenState {
    HANDLE module = 0;
    PENAPPPROC registerPenApp = nullptr;
};
}  // namespace

void InstallPenModuleForTest(PENAPPPROC proc) {
    PenState& pen = Current().Get<PenState>();
    if (pen.module == 0)
        pen.module = Current().handles().Allocate(HandleKind::Module, &pen);
    pen.registerPenApp = proc;
}

HANDLE PenModuleHandle() {
    return Current().Get<PenState>().module;
}

}  // namespace platform

using namespace platform;

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    PenState& pen = Current().Get<PenState>();
    if (module == 0 || module != pen.module || name == nullptr || IS_INTRESOURCE(name))
        return nullptr;
    if (lstrcmpi(name, "RegisterPenApp") != 0)
        return nullptr;
    return reinterpret_cast<FARPROC>(pen.registerPenApp);
}
