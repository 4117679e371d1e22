// preview_host SECONDS: a stand-in for the Display settings' preview pane. Makes a window with
// a white 320 x 240 client area at 100,100, prints its handle (decimal, as Windows passes it to
// "/p"), keeps it for SECONDS, prints its child windows ("children N", then "child W H" for
// each, the client size) and destroys it, as the dialog does when it closes.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/windows/child_windows.h"

int main(int argc, char** argv) {
    const DWORD seconds = argc > 1 ? DWORD(std::atoi(argv[1])) : 10;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = L"FendashPreviewHost";
    RegisterClassW(&windowClass);
    RECT frame{0, 0, 320, 240};
    const DWORD style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
    AdjustWindowRect(&frame, style, FALSE);
    HWND window =
        CreateWindowW(L"FendashPreviewHost", L"Preview", style, 100, 100, frame.right - frame.left,
                      frame.bottom - frame.top, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window == nullptr)
        return 1;
    std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
    std::fflush(stdout);
    const ULONGLONG end = GetTickCount64() + seconds * 1000ull;
    while (GetTickCount64() < end) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    const std::vector<HWND> children = ChildWindows(window);
    std::printf("children %zu\n", children.size());
    for (HWND child : children) {
        RECT client{};
        GetClientRect(child, &client);
        std::printf("child %ld %ld\n", client.right, client.bottom);
    }
    std::fflush(stdout);
    DestroyWindow(window);
    return 0;
}
