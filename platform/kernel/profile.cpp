// Profile (INI) files: GetPrivateProfileInt, GetPrivateProfileString and
// WritePrivateProfileString, with the 16-bit Windows rules.
//
// Contract: a profile file is named without a directory and lives in the Windows directory of
// the current context (found without regard to case, kernel/windir.h). Names with a directory
// part, a drive or "..", and empty names, are refused: reads give 0 and an empty text, writes
// FALSE. The file is read afresh on every call; a UTF-8 byte-order mark at its start (as editors
// write one) is passed over, and kept. Section and key names match without regard to case and
// are trimmed; values are trimmed, and one pair of surrounding quotes is dropped on reading. A
// write changes only the line of its key (or adds one line, or one section), so every other
// byte of the file stays as it was, and it replaces the file atomically, reading and replacing
// under a lock on the directory, which writers take in turn, so that concurrent writers lose
// none of each other's entries. Only regular files of at most 1 MB are read (far beyond any real
// settings file, while a file without end still reads as bounded); anything else is there but
// cannot be read: reads see a missing file and GetLastFileError says why, and it is never
// written over. A section, key or value that would break the file's syntax (a line break, "]" in
// a section name, "=" in a key, a key starting with "[" or ";") is refused and nothing is
// written. Every call sets the reason GetLastFileError gives.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/ansi.h"
#include "platform/kernel/durable_file.h"
#include "platform/kernel/windir.h"
#include "platform/os/os.h"
#include "win16/user.h"

namespace platform {
namespace {

// One line of the file as it stands, its ending kept so that untouched lines are written back
// byte for byte.
struct Line {
    std::string text;
    std::string ending;  // "\r\n", "\n", "\r" or "" (the last line without one)
};

enum class LineKind { Blank, Comment, Section, Key, Other };

struct Parsed {
    LineKind kind = LineKind::Other;
    std::string name;   // the section's or the key's name, trimmed
    std::string value;  // the key's value, trimmed
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == 0x1A;
}

std::string Trim(const std::string& s) {
    size_t begin = 0, end = s.size();
    while (begin < end && IsBlank(s[begin])) {
        ++begin;
    }
    while (end > begin && IsBlank(s[end - 1])) {
        --end;
    }
    return s.substr(begin, end - begin);
}

bool SameName(const std::string& a, const std::string& b) {
    return platform::ansi::EqualNoCase(a, b);
}

Parsed Parse(const std::string& text) {
    Parsed p;
    std::string t = Trim(text);
    if (t.empty()) {
        p.kind = LineKind::Blank;
    } else if (t[0] == ';') {
        p.kind = LineKind::Comment;
    } else if (t[0] == '[') {
        p.kind = LineKind::Section;
        size_t close = t.rfind(']');
        p.name = Trim(
            t.substr(1, close == std::string::npos || close == 0 ? std::string::npos : close - 1));
    } else if (size_t eq = t.find('='); eq != std::string::npos) {
        p.kind = LineKind::Key;
        p.name = Trim(t.substr(0, eq));
        p.value = Trim(t.substr(eq + 1));
    }
    return p;
}

std::vector<Line> SplitLines(const std::string& bytes) {
    std::vector<Line> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", start);
        Line line;
        if (end == std::string::npos) {
            line.text = bytes.substr(start);
            start = bytes.size();
        } else {
            line.text = bytes.substr(start, end - start);
            size_t next = end + 1;
            if (bytes[end] == '\r' && next < bytes.size() && bytes[next] == '\n') {
                ++next;
            }
            line.ending = bytes.substr(end, next - end);
            start = next;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// A file name is acceptable only as a plain name inside the Windows directory.
bool PlainName(LPCSTR file) {
    if (!file || !*file) {
        return false;
    }
    std::string name = file;
    return name.find_first_of("/\\:") == std::string::npos && name.find("..") == std::string::npos;
}

// The file's path in the Windows directory, or nothing when the name is refused or there is no
// Windows directory.
std::optional<std::string> ProfilePath(LPCSTR file) {
    if (!PlainName(file)) {
        return std::nullopt;
    }
    std::string path = WindowsDirectoryFile(file);
    if (path.empty()) {
        return std::nullopt;
    }
    return path;
}

// The most a profile file may hold; a longer file is refused whole.
constexpr size_t kMaxProfileBytes = 1024 * 1024;
// What an editor may put before the first line; passed over on reading, kept on writing.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A profile file as read: its byte-order mark, if any, and the rest.
struct ProfileText {
    std::string mark;
    std::string bytes;
};

// The file's text when it is a regular file of at most kMaxProfileBytes; nothing when it is
// missing or refused. *why is set when something is there that may not be read (a FIFO, a
// device, a file too long or unreadable): reads then see a missing file, and writes fail, so
// that it is never replaced by a file that lost its entries.
std::optional<ProfileText> ReadWhole(const std::string& path, std::string* why) {
    why->clear();
    std::string bytes, error;
    os::ReadResult result = os::ReadRegularFile(path, kMaxProfileBytes, &bytes, &error);
    if (result == os::ReadResult::Refused) {
        *why = error;
        return std::nullopt;
    }
    if (result != os::ReadResult::Read) {
        return std::nullopt;
    }
    if (bytes.size() > kMaxProfileBytes) {
        *why = "the file is longer than 1 MB";
        return std::nullopt;
    }
    ProfileText text;
    if (bytes.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0) {
        text.mark = kByteOrderMark;
        bytes.erase(0, kByteOrderMark.size());
    }
    text.bytes = std::move(bytes);
    return text;
}

// ReadWhole for the reading calls: the reason of a refusal goes to GetLastFileError.
std::optional<ProfileText> ReadForLookup(const std::string& path) {
    std::string why;
    std::optional<ProfileText> text = ReadWhole(path, &why);
    SetFileError(why);
    return text;
}

// Where a section starts and ends: [header, end) in the line list; header is npos when the
// section is absent. Only the first of duplicate sections counts.
struct SectionSpan {
    size_t header = std::string::npos;
    size_t end = 0;
};

SectionSpan FindSection(const std::vector<Line>& lines, const std::string& section) {
    SectionSpan span;
    for (size_t i = 0; i < lines.size(); ++i) {
        Parsed p = Parse(lines[i].text);
        if (p.kind != LineKind::Section) {
            continue;
        }
        if (span.header != std::string::npos) {
            span.end = i;
            return span;
        }
        if (SameName(p.name, section)) {
            span.header = i;
        }
    }
    span.end = lines.size();
    return span;
}

// The first line of the key inside the section, or npos.
size_t FindKey(const std::vector<Line>& lines, const SectionSpan& span, const std::string& key) {
    if (span.header == std::string::npos) {
        return std::string::npos;
    }
    for (size_t i = span.header + 1; i < span.end; ++i) {
        Parsed p = Parse(lines[i].text);
        if (p.kind == LineKind::Key && SameName(p.name, key)) {
            return i;
        }
    }
    return std::string::npos;
}

enum class Lookup { Refused, Missing, Found };

// The value of section/key, before quotes are stripped.
Lookup ReadValue(LPCSTR section, LPCSTR key, LPCSTR file, std::string* value) {
    std::optional<std::string> path = ProfilePath(file);
    if (!path) {
        return PlainName(file) ? Lookup::Missing : Lookup::Refused;
    }
    std::optional<ProfileText> text = ReadForLookup(*path);
    if (!text || !section || !key) {
        return Lookup::Missing;
    }
    std::vector<Line> lines = SplitLines(text->bytes);
    std::string wantedKey = Trim(key);
    if (wantedKey.empty()) {
        return Lookup::Missing;
    }
    size_t at = FindKey(lines, FindSection(lines, Trim(section)), wantedKey);
    if (at == std::string::npos) {
        return Lookup::Missing;
    }
    *value = Parse(lines[at].text).value;
    return Lookup::Found;
}

int16_t CopyCut(const std::string& text, LPSTR buffer, int16_t size) {
    size_t n = std::min(text.size(), size_t(size - 1));
    text.copy(buffer, n);
    buffer[n] = 0;
    return int16_t(n);
}

// Key names of a section, each followed by a zero and the list by a second zero; when they do
// not fit, as much as fits, ended by two zeros, and size - 2.
int16_t ListKeys(LPCSTR section, LPCSTR file, LPSTR buffer, int16_t size) {
    std::string list;
    std::optional<std::string> path = ProfilePath(file);
    std::optional<ProfileText> text = path ? ReadForLookup(*path) : std::nullopt;
    if (text) {
        std::vector<Line> lines = SplitLines(text->bytes);
        SectionSpan span = FindSection(lines, Trim(section));
        if (span.header != std::string::npos) {
            for (size_t i = span.header + 1; i < span.end; ++i) {
                Parsed p = Parse(lines[i].text);
                if (p.kind == LineKind::Key && !p.name.empty()) {
                    list += p.name;
                    list += '\0';
                }
            }
        }
    }
    if (list.size() + 1 <= size_t(size)) {
        list.copy(buffer, list.size());
        buffer[list.size()] = 0;
        if (list.empty() && size >= 2) {
            buffer[1] = 0;
        }
        return int16_t(list.size());
    }
    if (size < 2) {
        buffer[0] = 0;
        return 0;
    }
    list.copy(buffer, size_t(size - 2));
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return int16_t(size - 2);
}

bool BreaksLine(const std::string& s) {
    return s.find_first_of("\r\n\x1A") != std::string::npos;
}

}  // namespace
}  // namespace platform

int16_t GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                                int16_t size, LPCSTR file) {
    using namespace platform;
    SetFileError("");
    if (!buffer || size <= 0) {
        return 0;
    }
    if (!section || !PlainName(file)) {
        buffer[0] = 0;
        return 0;
    }
    if (!key) {
        return ListKeys(section, file, buffer, size);
    }
    std::string value;
    if (ReadValue(section, key, file, &value) != Lookup::Found) {
        // The default loses its trailing blanks, as Windows trims it.
        std::string fallback = defaultValue ? defaultValue : "";
        while (!fallback.empty() && (fallback.back() == ' ' || fallback.back() == '\t')) {
            fallback.pop_back();
        }
        return CopyCut(fallback, buffer, size);
    }
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
        value = value.substr(1, value.size() - 2);
    }
    return CopyCut(value, buffer, size);
}

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int16_t defaultValue, LPCSTR file) {
    using namespace platform;
    SetFileError("");
    if (!PlainName(file)) {
        return 0;
    }
    std::string value;
    if (!section || !key || ReadValue(section, key, file, &value) != Lookup::Found) {
        return UINT(defaultValue);
    }
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
        value = value.substr(1, value.size() - 2);
    }
    // Decimal only: blanks, an optional minus, digits up to the first other character, in 16
    // bits. No digits at all reads as 0, not as the default.
    size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) {
        ++i;
    }
    bool negative = i < value.size() && value[i] == '-';
    if (negative) {
        ++i;
    }
    uint16_t result = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        result = uint16_t(result * 10u + uint16_t(value[i] - '0'));
    }
    return negative ? UINT(uint16_t(0u - result)) : result;
}

namespace platform {
namespace {

// The whole of WritePrivateProfileString once its arguments are checked; false with *why set.
bool WriteEntry(const std::string& path, const std::string& sectionName, LPCSTR key,
                const std::string& keyName, LPCSTR value, const std::string& text,
                std::string* why) {
    // Read, change and replace under the directory's lock, so that two writers at once (two
    // configure dialogs) each see the other's entries and neither's are lost.
    std::string directory = path.substr(0, path.rfind('/') + 1);
    os::FileLock lock(directory, kProfileLockWaitMs, os::FileLock::Kind::Directory);
    if (!lock.held()) {
        *why = lock.failed() ? lock.error()
                             : "other writers held the folder for " +
                                   std::to_string(kProfileLockWaitMs / 1000) + " seconds";
        return false;
    }
    std::optional<ProfileText> read = ReadWhole(path, why);
    if (!why->empty()) {
        return false;
    }
    ProfileText file = read ? std::move(*read) : ProfileText();
    std::vector<Line> lines = SplitLines(file.bytes);
    // New lines take the file's own line ending; a new file gets CRLF.
    std::string eol = "\r\n";
    for (const Line& line : lines) {
        if (!line.ending.empty()) {
            eol = line.ending;
            break;
        }
    }
    SectionSpan span = FindSection(lines, sectionName);
    bool changed = false;
    if (!key) {
        // Deleting the section takes its header and every line up to the next section.
        if (span.header != std::string::npos) {
            lines.erase(lines.begin() + ptrdiff_t(span.header),
                        lines.begin() + ptrdiff_t(span.end));
            changed = true;
        }
    } else if (!value) {
        size_t at = FindKey(lines, span, keyName);
        if (at != std::string::npos) {
            lines.erase(lines.begin() + ptrdiff_t(at));
            changed = true;
        }
    } else {
        size_t at = FindKey(lines, span, keyName);
        if (at != std::string::npos) {
            // Replaced in place, keeping the key's spelling and the line's ending.
            std::string replaced = Parse(lines[at].text).name + "=" + text;
            changed = replaced != lines[at].text;
            lines[at].text = replaced;
        } else {
            if (span.header == std::string::npos) {
                if (!lines.empty() && lines.back().ending.empty()) {
                    lines.back().ending = eol;
                }
                // A new section goes at the end, after a blank line as the 16-bit tools wrote.
                if (!lines.empty() && Parse(lines.back().text).kind != LineKind::Blank) {
                    lines.push_back({"", eol});
                }
                lines.push_back({"[" + sectionName + "]", eol});
                lines.push_back({keyName + "=" + text, eol});
            } else {
                // A new key goes after the section's last line that is not blank, so that a
                // blank line before the next section stays where it is.
                size_t after = span.header;
                for (size_t i = span.header + 1; i < span.end; ++i) {
                    if (Parse(lines[i].text).kind != LineKind::Blank) {
                        after = i;
                    }
                }
                if (lines[after].ending.empty()) {
                    lines[after].ending = eol;
                }
                lines.insert(lines.begin() + ptrdiff_t(after + 1), Line{keyName + "=" + text, eol});
            }
            changed = true;
        }
    }
    if (!changed) {
        return true;
    }
    std::string out = file.mark;
    for (const Line& line : lines) {
        out += line.text;
        out += line.ending;
    }
    if (out.size() > kMaxProfileBytes) {
        *why = "the file would grow beyond 1 MB";  // it could not be read back
        return false;
    }
    return ReplaceFileAtomically(path, reinterpret_cast<const uint8_t*>(out.data()), out.size(),
                                 why);
}

}  // namespace
}  // namespace platform

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
    using namespace platform;
    SetFileError("");
    if (!section) {
        SetFileError("no section named");
        return FALSE;
    }
    std::optional<std::string> path = ProfilePath(file);
    if (!path) {
        SetFileError(PlainName(file) ? "there is no Windows directory" : "no plain file name");
        return FALSE;
    }
    std::string sectionName = Trim(section);
    const char* const kBreaks = "the entry would break the file's syntax";
    if (sectionName.empty() || BreaksLine(sectionName) ||
        sectionName.find(']') != std::string::npos) {
        SetFileError(kBreaks);
        return FALSE;
    }
    std::string keyName = key ? Trim(key) : "";
    if (key && (keyName.empty() || BreaksLine(keyName) || keyName.find('=') != std::string::npos ||
                keyName[0] == '[' || keyName[0] == ';')) {
        SetFileError(kBreaks);
        return FALSE;
    }
    // Leading blanks of the value are dropped, as Windows writes it.
    std::string text = value ? value : "";
    text.erase(0, text.find_first_not_of(" \t"));
    if (value && BreaksLine(text)) {
        SetFileError(kBreaks);
        return FALSE;
    }
    std::string why;
    const bool written = WriteEntry(*path, sectionName, key, keyName, value, text, &why);
    SetFileError(written ? "" : why);
    return written ? TRUE : FALSE;
}
