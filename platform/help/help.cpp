// The help engine's entry: WinHelp finds the help file, reads it and opens the help window on a
// topic, or closes the window.
#include "platform/help/help.h"

#include <filesystem>

#include "platform/core/context.h"
#include "platform/help/help_window.h"
#include "platform/kernel/ansi.h"
#include "platform/kernel/resources.h"
#include "platform/kernel/windir.h"
#include "platform/os/os.h"
#include "platform/user/window_internal.h"
#include "win16/user.h"

namespace platform::help {

namespace {

// Turns a help request into text, then parsed topics, then a window showing one of them. A request
// that fails before Open leaves the HelpState untouched, so a window already open keeps its topic.
// That state belongs to the current context and holds the file, the topic trail and the window
// handle, which the window procedure shares. Closing gives activation back to the window that had
// it when help first opened.
constexpr const char* kHelpClass = "HelpWindow";
constexpr int kLeft = 232, kTop = 24, kWidth = 400, kHeight = 430;

// The file's text: the Windows directory's copy, else the module's RCDATA of that name.
std::optional<std::string> LoadHelpText(HWND hwnd, const std::string& file) {
    // Directories are dropped, so "docs/control.hlp" is looked up as "control.hlp"; a path ending
    // in a separator leaves no name and fails.
    std::string name = std::filesystem::path(file).filename().string();
    if (name.empty())
        return std::nullopt;
    // A copy that is no regular file, or far larger than any help file, is passed over.
    constexpr size_t kMostHelpBytes = 16 * 1024 * 1024;
    const std::string path = WindowsDirectoryFile(name);
    std::string text, error;
    // A failed read is not an error here: the search goes on to the module's resources.
    if (!path.empty() &&
        os::ReadRegularFile(path, kMostHelpBytes, &text, &error) == os::ReadResult::Read &&
        text.size() <= kMostHelpBytes)
        return text;
    HINSTANCE instance = hwnd ? HINSTANCE(GetWindowWord(hwnd, GWW_HINSTANCE)) : 0;
    if (instance == 0)
        return std::nullopt;
    std::string resourceName = ansi::UpperCopy(name);
    std::optional<ResourceData> data =
        FindResource(instance, ResourceType::RcData, resourceName.c_str());
    if (!data)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(data->data), data->size);
}

bool Open(HWND caller, const HelpFile& file, uint32_t number) {
    HelpState& s = State();
    // Tested before any state changes, so asking for a missing topic does not disturb an open
    // window.
    if (file.topics.count(number) == 0)
        return false;
    if (!s.registered) {
        WNDCLASS wc{};
        wc.lpfnWndProc = HelpProc;
        wc.lpszClassName = kHelpClass;
        wc.style = CS_DBLCLKS;
        RegisterClass(&wc);
        s.registered = true;
    }
    // Must be worked out before the next line overwrites s.file. Only a request for the same file
    // keeps the trail and the bookmarks, whose topic numbers would mean nothing in another file.
    const bool sameFile = s.window != 0 && s.file.title == file.title && s.file.order == file.order;
    s.file = file;
    if (s.file.title.empty())
        s.file.title = "Help";
    s.layout = {};
    if (!sameFile) {
        s.back.clear();
        s.history.clear();
        s.bookmarks.clear();
    }
    if (s.window == 0) {
        HWND active = GetActiveWindow();
        // Recorded only when the window is created; a later request could find the help window
        // itself active.
        s.previousActive = active ? active : caller;
        // The topic is set, with no window yet, before CreateWindowEx, because messages sent
        // during creation already reach HelpProc, which reads this state.
        Show(0, number, false);
        s.window = CreateWindowEx(0, kHelpClass, s.file.title.c_str(), WS_OVERLAPPEDWINDOW,
                                  int16_t(kLeft), int16_t(kTop), kWidth, kHeight, 0, 0, 0, 0);
        if (s.window == 0)
            return false;
    } else {
        Show(s.window, number, sameFile);
        SetWindowText(s.window, s.file.title.c_str());
        InvalidateRect(s.window, nullptr, TRUE);
        if (Window* window = LookupWindow(s.window); window && window->minimized)
            SendMessage(s.window, WM_SYSCOMMAND, SC_RESTORE, 0);
    }
    ShowWindow(s.window, SW_SHOWNORMAL);
    SetActiveWindow(s.window);
    SetFocus(s.window);
    return true;
}

}  // namespace

HelpState& State() {
    return Current().Get<HelpState>();
}

void Close() {
    HelpState& s = State();
    if (s.window == 0)
        return;
    HWND window = s.window;
    HWND previous = s.previousActive;
    // Cleared before DestroyWindow, so a nested Close returns at once and the WM_DESTROY handler
    // finds nothing to reset.
    s.window = 0;
    DestroyWindow(window);
    // The earlier window may have been destroyed or disabled while help was open; activation then
    // stays where the system leaves it.
    if (previous && IsWindow(previous) && IsWindowEnabled(previous))
        SetActiveWindow(previous);
}

}  // namespace platform::help

using namespace platform;
using namespace platform::help;

BOOL WinHelp(HWND hwnd, LPCSTR helpFile, UINT command, DWORD data) {
    if (command == HELP_QUIT) {
        Close();
        return TRUE;
    }
    if (command != HELP_CONTEXT || helpFile == nullptr)
        return FALSE;
    std::optional<std::string> text = LoadHelpText(hwnd, helpFile);
    if (!text)
        return FALSE;
    std::optional<HelpFile> file = ParseHelpFile(*text);
    if (!file)
        return FALSE;
    return Open(hwnd, *file, data) ? TRUE : FALSE;
}
