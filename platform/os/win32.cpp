// The operating-system seam on Windows: wide-character file calls with the UTF-8 paths
// converted, so that a folder under a non-ASCII user name works, console control events in
// place of signals, and a message box for the output of a program started without a console.
#include <windows.h>
#undef ReplaceFile  // <windows.h> maps it to ReplaceFileW; ours is the seam's

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <thread>
#include <vector>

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

// A path for the wide file calls: as it is while it is short; a long one gets the prefix that
// lifts the system's limit of 260 characters (which takes a full path with backslashes).
std::wstring WidePath(const std::string& path) {
    std::wstring wide = Wide(path);
    if (wide.size() < MAX_PATH - 14)  // room for the name of a temporary beside it
        return wide;
    DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return wide;
    std::wstring full(size_t(length), L'\0');
    length = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    full.resize(length);
    if (full.rfind(L"\\\\?\\", 0) == 0)
        return full;
    if (full.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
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
    // The system's sentence loses its line ending and its full stop, to sit inside ours.
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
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
    const std::wstring mark = Wide(std::string(kTemporaryMark)),
                       end = Wide(std::string(kTemporaryEnd));
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = path + mark + std::to_wstring(GetCurrentProcessId()) + L"-" +
                     std::to_wstring(counter++) + end;
        HANDLE file = CreateFileW(temporary->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

// How long a file that another program holds open (a backup program, a virus scanner, an
// indexer, another copy replacing it too) is tried again before a move over it gives up.
constexpr DWORD kHeldFileRetryMs = 5000;
constexpr DWORD kHeldFileStepMs = 50;

// Moves from over to, replacing it; write-through returns only once the move is on the disk.
// A sharing or access error while another program has the target open is tried again.
bool MoveOver(const std::wstring& from, const std::wstring& to, std::string* error) {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        if (MoveFileExW(from.c_str(), to.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD code = GetLastError();
        *error = LastError();
        if (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION)
            return false;
        // A directory in the way is refused with the same error: no waiting for it.
        const DWORD attributes = GetFileAttributesW(to.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return false;
        if (GetTickCount64() - start >= kHeldFileRetryMs) {
            *error += " (another program held the file for " +
                      std::to_string(kHeldFileRetryMs / 1000) + " seconds)";
            return false;
        }
        Sleep(kHeldFileStepMs);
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

bool ReplaceFile(const std::string& path, const uint8_t* data, size_t size, std::string* error,
                 const WriteFaults& faults) {
    const std::wstring target = WidePath(path);
    // A read-only file stays as it is, as it would if it were written in place.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        *error = "the file is read-only";
        return false;
    }
    std::wstring temporary;
    HANDLE file = MakeTemporary(target, &temporary);
    if (file == INVALID_HANDLE_VALUE) {
        *error = LastError();
        return false;
    }
    const size_t half = size / 2;
    bool written = !faults.failWrites && WriteAll(file, data, half);
    if (written && faults.delayMs > 0)
        Sleep(DWORD(faults.delayMs));
    written = written && WriteAll(file, data + half, size - half) && FlushFileBuffers(file);
    if (!written)
        *error = faults.failWrites ? "the writes failed" : LastError();
    if (!CloseHandle(file) && written) {
        *error = LastError();
        written = false;
    }
    if (!written || !MoveOver(temporary, target, error)) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

bool RenameFile(const std::string& from, const std::string& to, std::string* error) {
    return MoveOver(WidePath(from), WidePath(to), error);
}

bool RemoveFile(const std::string& path, std::string* error) {
    if (DeleteFileW(WidePath(path).c_str()))
        return true;
    *error = LastError();
    return false;
}

bool ListDirectory(const std::string& path, std::vector<std::string>* names) {
    names->clear();
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((WidePath(path) + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;  // an empty drive's root
    do {
        const std::string name = Utf8(found.cFileName);
        if (name != "." && name != "..")
            names->push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return true;
}

ReadResult ReadRegularFile(const std::string& path, size_t limit, std::string* bytes,
                           std::string* error) {
    bytes->clear();
    HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return ReadResult::Missing;
        *error = LastError();
        // A folder is refused as access denied: it is no file to read, whoever asks.
        const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            *error = "not a regular file";
        return ReadResult::Refused;
    }
    // A pipe or a device could block or never end: only disk files are read.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        *error = "not a regular file";
        return ReadResult::Refused;
    }
    // Grown as it is read, so that a generous limit costs nothing for a small file.
    const size_t want = limit + 1;
    size_t got = 0;
    while (got < want) {
        const DWORD chunk = DWORD(std::min<size_t>(want - got, 64 * 1024));
        bytes->resize(got + chunk);
        DWORD n = 0;
        if (!ReadFile(file, bytes->data() + got, chunk, &n, nullptr)) {
            *error = LastError();
            CloseHandle(file);
            bytes->clear();
            return ReadResult::Refused;
        }
        got += n;
        if (n == 0)
            break;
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
    HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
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
        std::wstring wide = WidePath(partial);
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

void ReportProblem(const std::string& line, const std::string& logDirectory) {
    std::fprintf(stderr, "%s\n", line.c_str());  // a console, when the saver was started from one
    std::fflush(stderr);
    OutputDebugStringW((Wide(line) + L"\r\n").c_str());
    if (logDirectory.empty())
        return;
    const std::wstring log = WidePath(logDirectory + "/fendash.log");
    WIN32_FILE_ATTRIBUTE_DATA info;
    if (GetFileAttributesExW(log.c_str(), GetFileExInfoStandard, &info) &&
        (info.nFileSizeHigh != 0 || info.nFileSizeLow > 64 * 1024))
        MoveFileExW(log.c_str(), (log + L".old").c_str(), MOVEFILE_REPLACE_EXISTING);
    HANDLE file = CreateFileW(log.c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u ", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond);
    const std::string entry = stamp + line + "\r\n";
    DWORD written = 0;
    WriteFile(file, entry.data(), DWORD(entry.size()), &written, nullptr);
    CloseHandle(file);
}

int64_t WallClockSeconds() {
    return int64_t(std::time(nullptr));
}

namespace {

// A standard handle leads somewhere when it is a console, a file or a pipe. A program started
// from Explorer has none (a null handle); an unknown type is a handle that nothing reads.
bool LeadsSomewhere(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// More than a box can show on a screen is cut, its end marked.
constexpr size_t kMostShown = 6000;

}  // namespace

// The kept streams write into one pipe whose reader gathers the text until every writer has
// closed its end.
struct KeptOutput::Kept {
    std::vector<FILE*> streams;
    HANDLE reader = nullptr;
    std::thread gatherer;
    std::string text;
};

KeptOutput::KeptOutput() {
    std::vector<FILE*> streams;
    if (!LeadsSomewhere(STD_OUTPUT_HANDLE))
        streams.push_back(stdout);
    if (!LeadsSomewhere(STD_ERROR_HANDLE))
        streams.push_back(stderr);
    HANDLE reader = nullptr, writer = nullptr;
    if (streams.empty() || !CreatePipe(&reader, &writer, nullptr, 0))
        return;
    const int fd = _open_osfhandle(intptr_t(writer), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(reader);
        CloseHandle(writer);
        return;
    }
    kept_ = std::make_unique<Kept>();
    kept_->reader = reader;
    for (FILE* stream : streams) {
        // The C runtime cannot reopen a stream that started without a handle: the stream takes
        // the fields of one opened on the pipe instead, unbuffered so that the two never share
        // a buffer (the way Microsoft gives a GUI program's streams a console, KB 105305).
        FILE* opened = _fdopen(_dup(fd), "wb");
        if (opened != nullptr) {
            *stream = *opened;
            std::setvbuf(stream, nullptr, _IONBF, 0);
            kept_->streams.push_back(stream);
        }
    }
    _close(fd);  // the streams hold the pipe's only writing ends now
    kept_->gatherer = std::thread([kept = kept_.get()] {
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(kept->reader, buffer, sizeof buffer, &read, nullptr) && read > 0)
            kept->text.append(buffer, read);
    });
}

KeptOutput::~KeptOutput() {
    TakeText();
}

std::string KeptOutput::TakeText() {
    if (kept_ == nullptr)
        return {};
    // Closing the writing ends lets the gatherer reach the end of the text; what is written
    // later fails quietly, as it did before.
    for (FILE* stream : kept_->streams)
        _close(_fileno(stream));
    kept_->gatherer.join();
    CloseHandle(kept_->reader);
    std::string text = std::move(kept_->text);
    kept_.reset();
    return text;
}

void KeptOutput::Show(const char* title, bool failed) {
    std::string text = TakeText();
    if (text.size() > kMostShown)
        text = text.substr(0, kMostShown) + "\n...";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (text.empty())
        return;
    MessageBoxW(nullptr, Wide(text).c_str(), Wide(title).c_str(),
                MB_OK | MB_SETFOREGROUND | (failed ? MB_ICONERROR : MB_ICONINFORMATION));
}

}  // namespace platform::os
