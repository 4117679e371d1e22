// explorer_start [--stderr FILE] SECONDS PROGRAM [ARGS...]: starts PROGRAM as Explorer starts a
// file that is double-clicked: no console and no standard handles (with --stderr, its stderr
// goes to FILE instead). Waits up to SECONDS for a message box of that process; prints
// "box TITLE" and its text as "text LINE" lines, and presses OK; or prints "no box". Then waits for
// the program to end and prints "exit CODE". Everything printed is UTF-8.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/windows/child_windows.h"

namespace {

std::string Utf8(const std::wstring& text) {
    int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0,
                                     nullptr, nullptr);
    std::string narrow(size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), narrow.data(), length, nullptr,
                        nullptr);
    return narrow;
}

std::wstring Text(HWND window) {
    std::wstring text(size_t(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(window, text.data(), int(text.size()))));
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// An argument as CreateProcess's command line takes it: quoted, inner quotes escaped.
std::wstring Quoted(const std::wstring& argument) {
    std::wstring quoted = L"\"";
    for (wchar_t c : argument) {
        if (c == L'"')
            quoted += L'\\';
        quoted += c;
    }
    return quoted + L"\"";
}

struct Search {
    DWORD process;
    HWND box;
};

HWND FindBox(DWORD process) {
    Search search{process, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) {
            Search* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == s->process && IsWindowVisible(window) && ClassOf(window) == L"#32770") {
                s->box = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.box;
}

// The box's message is its longest static text.
void Describe(HWND box) {
    std::printf("box %s\n", Utf8(Text(box)).c_str());
    const std::vector<HWND> children = ChildWindows(box);
    std::wstring message;
    for (HWND child : children) {
        if (ClassOf(child) != L"Static")
            continue;
        std::wstring text = Text(child);
        if (text.size() > message.size())
            message = text;
    }
    std::string lines = Utf8(message);
    for (size_t start = 0; start <= lines.size();) {
        size_t end = lines.find('\n', start);
        if (end == std::string::npos)
            end = lines.size();
        std::string line = lines.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::printf("text %s\n", line.c_str());
        start = end + 1;
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int first = 1;
    HANDLE errors = nullptr;
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    if (argc > 2 && std::wstring(argv[1]) == L"--stderr") {
        errors = CreateFileW(argv[2], GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (errors == INVALID_HANDLE_VALUE)
            return 1;
        first = 3;
    }
    if (argc < first + 2)
        return 2;
    const DWORD seconds = DWORD(_wtoi(argv[first]));
    std::wstring commandLine;
    for (int i = first + 1; i < argc; ++i)
        commandLine += (commandLine.empty() ? L"" : L" ") + Quoted(argv[i]);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = errors;  // nullptr, as Explorer gives, unless a file was asked for
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(argv[first + 1], commandLine.data(), nullptr, nullptr, errors != nullptr,
                        DETACHED_PROCESS, nullptr, nullptr, &startup, &process))
        return 1;
    HWND box = nullptr;
    const ULONGLONG end = GetTickCount64() + seconds * 1000ull;
    while (box == nullptr && GetTickCount64() < end &&
           WaitForSingleObject(process.hProcess, 100) == WAIT_TIMEOUT)
        box = FindBox(process.dwProcessId);
    if (box != nullptr) {
        Describe(box);
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    } else {
        std::printf("no box\n");
    }
    std::fflush(stdout);
    if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 99);
        std::printf("did not end\n");
        return 1;
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    std::printf("exit %lu\n", static_cast<unsigned long>(code));
    return 0;
}
