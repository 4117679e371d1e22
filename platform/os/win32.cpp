// The operating-system seam on Windows: wide-character file calls with the UTF-8 paths
// converted, so that a folder under a non-ASCII user name works, and console control events in
// place of signals.
#include <windows.h>
#undef ReplaceFile  // <windows.h> maps it to ReplaceFileW; ours is the seam's

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <cstdlib>
#include <ctime>

#include "platform/os/os.h"

namespace platform::os {

namespace {

std::wstring Wide(const std::string& text) {
    if (text.empty())
        return {};
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

std::string Utf8(const wchar_t* text) {
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return {};
    std::string narrow(size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), length, nullptr, nullptr);
    narrow.pop_back();  // the terminating zero
    return narrow;
}

std::string LastError() {
    wchar_t* text = nullptr;
    DWORD code = GetLastError();
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = text ? Utf8(text) : "error " + std::to_string(code);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message;
}

bool WriteAll(HANDLE file, const uint8_t* data, size_t size) {
    while (size > 0) {
        DWORD chunk = size > 0x10000000 ? 0x10000000 : DWORD(size), written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// A temporary beside path that no other writer uses: CREATE_NEW never opens what is there.
HANDLE MakeTemporary(const std::wstring& path, std::wstring* temporary) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = path + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                     std::to_wstring(counter++) + L".tmp";
        HANDLE file = CreateFileW(temporary->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

// Moves the temporary over the target. Another program that has the target open for a moment
// (a virus scanner, an indexer, another copy replacing it too) makes the move fail with a
// sharing or access error: tried again for a while before giving up.
bool MoveOver(const std::wstring& temporary, const std::wstring& target) {
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(temporary.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        DWORD error = GetLastError();
        if (attempt >= 20 || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION))
            return false;
        // A directory in the way is refused with the same error: no waiting for it.
        DWORD attributes = GetFileAttributesW(target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return false;
        Sleep(25);
    }
}

// The console hand-off: set once while a TerminationSignals lives. The control handler runs on
// a thread of its own, so it only stores a flag through the handler.
std::atomic<void (*)()> controlHandler{nullptr};

BOOL WINAPI OnControl(DWORD event) {
    void (*handler)() = controlHandler.load();
    if (handler == nullptr)
        return FALSE;
    handler();
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        // The process ends as this returns: give the message loop time to save and return.
        Sleep(5000);
    return TRUE;
}

}  // namespace

bool ReplaceFile(const std::string& path, const uint8_t* data, size_t size, WriteFault fault) {
    const std::wstring target = Wide(path);
    // A read-only file stays as it is, as it would if it were written in place.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return false;
    std::wstring temporary;
    HANDLE file = MakeTemporary(target, &temporary);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool written =
        fault == WriteFault::None && WriteAll(file, data, size) && FlushFileBuffers(file);
    written = CloseHandle(file) && written;
    // MoveFileEx replaces the old file, which a plain rename refuses on Windows; write-through
    // returns only once the move is on the disk.
    if (!written || !MoveOver(temporary, target)) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

ReadResult ReadRegularFile(const std::string& path, size_t limit, std::string* bytes,
                           std::string* error) {
    bytes->clear();
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return ReadResult::Missing;
        *error = LastError();
        return ReadResult::Refused;
    }
    // A pipe or a device could block or never end: only disk files are read.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        *error = "not a regular file";
        return ReadResult::Refused;
    }
    bytes->resize(limit + 1);
    size_t got = 0;
    while (got < bytes->size()) {
        DWORD n = 0;
        const DWORD want = DWORD(std::min<size_t>(bytes->size() - got, 1 << 20));
        if (!ReadFile(file, bytes->data() + got, want, &n, nullptr)) {
            *error = LastError();
            CloseHandle(file);
            bytes->clear();
            return ReadResult::Refused;
        }
        if (n == 0)
            break;
        got += n;
    }
    CloseHandle(file);
    bytes->resize(got);
    return ReadResult::Read;
}

FileLock::FileLock(const std::string& path, int waitMs, Kind kind) : kind_(kind) {
    if (kind == Kind::Directory) {
        // Windows locks no directory: a mutex named after the folder serves every process of
        // this session instead, and leaves nothing in the folder.
        std::wstring folder = Wide(path);
        while (!folder.empty() && (folder.back() == L'/' || folder.back() == L'\\'))
            folder.pop_back();
        CharLowerBuffW(folder.data(), DWORD(folder.size()));
        uint64_t hash = 1469598103934665603ull;  // FNV-1a over the folder's name
        for (wchar_t c : folder)
            hash = (hash ^ uint64_t(c)) * 1099511628211ull;
        wchar_t name[64];
        swprintf(name, 64, L"Local\\fendash-folder-%016llx", (unsigned long long)hash);
        HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
        if (mutex == nullptr) {
            error_ = LastError();
            return;
        }
        handle_ = reinterpret_cast<intptr_t>(mutex);
        const DWORD waited = WaitForSingleObject(mutex, DWORD(waitMs));
        held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
        return;
    }
    // Others may open the file (it holds nothing); the lock is a byte range held exclusively.
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error_ = LastError();
        return;
    }
    handle_ = reinterpret_cast<intptr_t>(file);
    const int stepMs = 5;
    for (int waited = 0;; waited += stepMs) {
        OVERLAPPED at{};
        held_ = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
        if (held_ || waited >= waitMs)
            return;
        Sleep(stepMs);
    }
}

FileLock::~FileLock() {
    if (handle_ < 0)
        return;
    HANDLE handle = reinterpret_cast<HANDLE>(handle_);
    if (kind_ == Kind::Directory && held_)
        ReleaseMutex(handle);
    CloseHandle(handle);  // a file's lock goes with its handle
}

TerminationSignals::TerminationSignals(void (*handler)()) {
    controlHandler.store(handler);
    SetConsoleCtrlHandler(OnControl, TRUE);
}

TerminationSignals::~TerminationSignals() {
    SetConsoleCtrlHandler(OnControl, FALSE);
    controlHandler.store(nullptr);
}

bool MakeDirectories(const std::string& path, std::string* error) {
    size_t at = 0;
    // A drive ("C:/") or a share ("//server/share/") is there or not: it is never made.
    if (path.size() >= 2 && path[1] == ':')
        at = 3;
    else if (path.size() >= 2 && (path[0] == '/' || path[0] == '\\') &&
             (path[1] == '/' || path[1] == '\\')) {
        size_t server = path.find_first_of("/\\", 2);
        size_t share = server == std::string::npos ? server : path.find_first_of("/\\", server + 1);
        at = share == std::string::npos ? path.size() + 1 : share + 1;
    }
    while (at <= path.size()) {
        size_t slash = path.find_first_of("/\\", at);
        if (slash == std::string::npos)
            slash = path.size();
        std::string partial = path.substr(0, slash);
        at = slash + 1;
        if (partial.empty() || partial.back() == ':')
            continue;
        std::wstring wide = Wide(partial);
        DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                *error = partial + " is not a directory";
                return false;
            }
            continue;
        }
        if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            *error = "cannot create " + partial + ": " + LastError();
            return false;
        }
    }
    return true;
}

std::optional<std::string> UserConfigDirectory(const std::string& name) {
    const wchar_t* appData = _wgetenv(L"APPDATA");
    if (appData == nullptr || *appData == L'\0')
        return std::nullopt;
    std::string folder = Utf8(appData);
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    // Windows programs name their folders as the product is written.
    std::string product = name;
    if (!product.empty() && product[0] >= 'a' && product[0] <= 'z')
        product[0] = char(product[0] - 'a' + 'A');
    return folder + "/" + product;
}

void EndByTerminationSignal() {
    // Nothing on Windows ends by a signal: the exit code tells the parent.
}

std::optional<std::string> ExecutablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n == 0)
            return std::nullopt;
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    std::string narrow = Utf8(path.c_str());
    for (char& c : narrow)
        if (c == '\\')
            c = '/';
    return narrow;
}

void* ModuleSymbol(const std::string& path, const char* symbol, std::string* error) {
    HMODULE module = LoadLibraryW(Wide(path).c_str());
    if (module == nullptr) {
        *error = LastError();
        return nullptr;
    }
    void* found = reinterpret_cast<void*>(GetProcAddress(module, symbol));
    if (found == nullptr)
        *error = path + " has no " + symbol;
    return found;
}

// Windows writes no core dump of its own accord (Windows Error Reporting keeps no memory of a
// process unless configured to): a held secret needs nothing more than the clearing of its
// buffers, which the callers do.
void HoldSecret() {}
void ReleaseSecret() {}
bool CoreDumpsAllowed() {
    return false;
}

bool DisplayAvailable(std::string* name, std::string* advice) {
    *name = "the desktop";  // a desktop is always there to show windows on
    advice->clear();
    return true;
}

int64_t WallClockSeconds() {
    return int64_t(std::time(nullptr));
}

}  // namespace platform::os
