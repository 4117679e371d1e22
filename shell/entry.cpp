// WinMain and the two modes it chooses between.
#include "shell/entry.h"

#include "win16/gdi.h"
#include "shell/saver_window.h"
#include "settings/dialogs.h"
#include "shell/help_hook.h"
#include "win16/user.h"

namespace {

// The command-line texts, compared whole and without regard to case.
const char* const saverCommands[] = {"/s", "-s", "s"};
const char* const configureCommands[] = {"/c", "-c", "c"};

BOOL MatchesAny(LPCSTR commandLine, const char* const (&texts)[3]) {
    for (const char* text : texts) {
        if (lstrcmpi(commandLine, text) == 0) {
            return TRUE;
        }
    }
    return FALSE;
}

}  // namespace

BOOL IsSaverCommandLine(LPCSTR commandLine) {
    return MatchesAny(commandLine, saverCommands);
}

BOOL CreateSaverWindow(HINSTANCE instance, HINSTANCE previousInstance) {
    // Only one saver at a time: a second copy ends without showing anything.
    if (previousInstance != 0) {
        return FALSE;
    }
    WNDCLASS wc;
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_SAVEBITS;
    wc.lpfnWndProc = SCREENSAVERPROC;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = instance;
    // The icon group is named, not numbered, so this finds none, as it always has.
    wc.hIcon = LoadIcon(instance, MAKEINTRESOURCE(100));
    wc.hCursor = 0;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = SAVER_CLASS_NAME;
    if (!RegisterClass(&wc)) {
        return FALSE;
    }
    int16_t width = GetSystemMetrics(SM_CXSCREEN);
    int16_t height = GetSystemMetrics(SM_CYSCREEN);
    saverWindow = CreateWindowEx(WS_EX_TOPMOST, SAVER_CLASS_NAME, "", WS_POPUP | WS_VISIBLE, 0, 0,
                                 width, height, 0, 0, instance, 0);
    return saverWindow != 0;
}

BOOL RunConfigureDialog(HINSTANCE instance, BOOL ownedByActive) {
    DLGPROC proc = reinterpret_cast<DLGPROC>(
        MakeProcInstance(reinterpret_cast<FARPROC>(SCREENSAVERCONFIGUREDIALOG), instance));
    if (proc == nullptr) {
        return FALSE;
    }
    // The owner is taken before the preparation step.
    HWND owner = ownedByActive ? GetActiveWindow() : 0;
    if (PrepareConfigureDialog(instance)) {
        saverWindow = 0;
        DialogBox(instance, MAKEINTRESOURCE(DLG_CONFIGURE), owner, proc);
    }
    FreeProcInstance(reinterpret_cast<FARPROC>(proc));
    return TRUE;
}

int16_t WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine,
                int16_t showCommand) {
    (void)showCommand;  // the saver window is visible by its style
    int16_t exitCode = 0;

    appInstance = instance;

    // The pen extension, when present, is told of the program for its whole run.
    PENAPPPROC registerPenApp = reinterpret_cast<PENAPPPROC>(
        GetProcAddress(static_cast<HMODULE>(GetSystemMetrics(SM_PENWINDOWS)), "RegisterPenApp"));
    if (registerPenApp != nullptr) {
        registerPenApp(1, TRUE);
    }

    LoadString(appInstance, 1007, sectionName, sizeof sectionName);
    helpMessage = RegisterWindowMessage(sectionName);
    if (helpMessage != 0) {
        hookProcInstance = reinterpret_cast<HOOKPROC>(MakeProcInstance(
            reinterpret_cast<FARPROC>(HELPMESSAGEFILTERHOOKFUNCTION), appInstance));
        // Without a procedure instance the program goes on without the hook.
        if (hookProcInstance != nullptr) {
            previousHook = SetWindowsHook(WH_MSGFILTER, hookProcInstance);
        }
    }

    if (IsSaverCommandLine(commandLine)) {
        if (CreateSaverWindow(instance, previousInstance)) {
            MSG msg;
            while (GetMessage(&msg, 0, 0, 0)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
            exitCode = static_cast<int16_t>(msg.wParam);
        }
    } else if (MatchesAny(commandLine, configureCommands)) {
        exitCode = RunConfigureDialog(appInstance, TRUE);
    } else {
        exitCode = RunConfigureDialog(appInstance, FALSE);
    }

    if (registerPenApp != nullptr) {
        registerPenApp(1, FALSE);
    }
    if (helpMessage != 0 && hookProcInstance != nullptr) {
        UnhookWindowsHook(WH_MSGFILTER, hookProcInstance);
        FreeProcInstance(reinterpret_cast<FARPROC>(hookProcInstance));
    }
    return exitCode;
}
