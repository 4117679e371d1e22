// The KERNEL and USER text calls: comparing, measuring, copying, upper-casing in the ANSI code
// page, and wsprintf with 16-bit arguments for its plain forms.
#include <cstdarg>
#include <cstring>
#include <string>

#include "platform/kernel/ansi.h"
#include "win16/user.h"

namespace {

// Callers get only -1, 0 or 1, so a byte difference of -3 ('a' against 'd') comes back as -1.
int16_t Sign(int value) {
    return int16_t(value < 0 ? -1 : value > 0 ? 1 : 0);
}

// Appends one converted field with flags, width and precision.
void Field(std::string& out, std::string body, bool left, bool zero, int width, char sign) {
    if (sign != 0)
        body.insert(body.begin(), sign);
    // The sign is already part of body here, so it counts towards the width. A body as wide as the
    // field or wider goes out uncut.
    int pad = width - int(body.size());
    if (pad <= 0) {
        // left is tested before zero, so a field with both flags is padded with spaces on the
        // right.
        out += body;
    } else if (left) {
        out += body;
        out.append(size_t(pad), ' ');
    } else if (zero) {
        // Zeros go between the sign or 0x prefix and the digits: "-42" at width 6 becomes
        // "-00042", and "0x1f" at width 8 becomes "0x00001f".
        size_t at = (sign != 0) ? 1 : 0;
        if (body.size() > at + 1 && body[at] == '0' && (body[at + 1] == 'x' || body[at + 1] == 'X'))
            at += 2;
        body.insert(at, size_t(pad), '0');
        out += body;
    } else {
        out.append(size_t(pad), ' ');
        out += body;
    }
}

// precision is the least number of digits, or negative when none was given: 42 with precision 5
// gives "00042".
std::string Digits(uint32_t value, unsigned base, bool upper, int precision) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    // The body runs once even for 0, which gives "0" rather than an empty text.
    do {
        text.insert(text.begin(), digits[value % base]);
        value /= base;
    } while (value != 0);
    if (precision >= 0 && int(text.size()) < precision)
        text.insert(0, size_t(precision - int(text.size())), '0');
    // An explicit precision of 0 prints the value 0 as no digits at all; the field's padding still
    // applies.
    if (precision == 0 && text == "0")
        text.clear();
    return text;
}

}  // namespace

int16_t lstrcmpi(LPCSTR a, LPCSTR b) {
    // A null string compares as an empty one. Bytes are read unsigned, so those from 0x80 up sort
    // after ASCII.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(a ? a : "");
    const uint8_t* q = reinterpret_cast<const uint8_t*>(b ? b : "");
    for (;; ++p, ++q) {
        int difference = int(platform::ansi::Upper(*p)) - int(platform::ansi::Upper(*q));
        // When one string is a prefix of the other, its terminator differs from the other's next
        // byte, so the loop ends before reading past either.
        if (difference != 0 || *p == 0)
            return Sign(difference);
    }
}

int16_t lstrcmp(LPCSTR a, LPCSTR b) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(a ? a : "");
    const uint8_t* q = reinterpret_cast<const uint8_t*>(b ? b : "");
    for (;; ++p, ++q) {
        int difference = int(*p) - int(*q);
        if (difference != 0 || *p == 0)
            return Sign(difference);
    }
}

int16_t lstrlen(LPCSTR text) {
    return text ? int16_t(std::strlen(text)) : 0;
}

LPSTR lstrcpy(LPSTR dest, LPCSTR source) {
    if (dest == nullptr || source == nullptr)
        return nullptr;
    // memmove lets the two strings overlap, and the + 1 carries the terminator. dest must have
    // room for both.
    std::memmove(dest, source, std::strlen(source) + 1);
    return dest;
}

LPSTR AnsiUpper(LPSTR text) {
    if (text == nullptr)
        return nullptr;
    for (char* p = text; *p != '\0'; ++p)
        *p = char(platform::ansi::Upper(uint8_t(*p)));
    return text;
}

// Builds the whole text in out and copies it to buffer only at the end, so buffer needs room for
// the result and its terminator, up to 1025 bytes.
int16_t wsprintf(LPSTR buffer, LPCSTR format, ...) {
    constexpr size_t kLimit = 1024;  // wsprintf writes at most this many characters
    if (buffer == nullptr || format == nullptr)
        return 0;
    std::string out;
    va_list args;
    va_start(args, format);
    for (const char* p = format; *p != '\0' && out.size() < kLimit; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        // start stays on the '%' so that the default case can copy an unknown sequence unchanged.
        const char* start = p++;
        bool left = false, zero = false, alternate = false;
        // Flags may come in any order. A leading 0 is taken here, so "%08x" means zero padding at
        // width 8.
        for (;; ++p) {
            if (*p == '-')
                left = true;
            else if (*p == '0')
                zero = true;
            else if (*p == '#')
                alternate = true;
            else
                break;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9')
            width = width * 10 + (*p++ - '0');
        // -1 means no precision was given; a '.' without digits means 0.
        int precision = -1;
        if (*p == '.') {
            precision = 0;
            ++p;
            while (*p >= '0' && *p <= '9')
                precision = precision * 10 + (*p++ - '0');
        }
        bool wide = false;
        if (*p == 'l' || *p == 'L') {
            wide = true;
            ++p;
        }
        width = std::min(width, int(kLimit));
        switch (*p) {
            case 'd':
            case 'i': {
                // Small integers travel through the variable arguments as int. Without 'l' only
                // the low 16 bits count, so 40000 prints as -25536.
                int32_t value = va_arg(args, int);
                if (!wide)
                    value = int16_t(value);
                // Negating as unsigned keeps the lowest value in range: -2147483648 gives
                // 2147483648.
                uint32_t magnitude = value < 0 ? uint32_t(0) - uint32_t(value) : uint32_t(value);
                // A precision switches zero padding off: "%05.3d" of 7 gives "007" after two
                // spaces.
                Field(out, Digits(magnitude, 10, false, precision), left, zero && precision < 0,
                      width, value < 0 ? '-' : 0);
                break;
            }
            case 'u':
            case 'x':
            case 'X': {
                uint32_t value = uint32_t(va_arg(args, int));
                if (!wide)
                    value = uint16_t(value);
                unsigned base = *p == 'u' ? 10 : 16;
                std::string body = Digits(value, base, *p == 'X', precision);
                // Added before Field so that the prefix counts towards the width; zero gets none.
                if (alternate && base == 16 && value != 0)
                    body.insert(0, *p == 'X' ? "0X" : "0x");
                Field(out, body, left, zero && precision < 0, width, 0);
                break;
            }
            case 'c':
                Field(out, std::string(1, char(va_arg(args, int))), left, false, width, 0);
                break;
            case 's': {
                const char* text = va_arg(args, const char*);
                std::string body = text ? text : "(null)";
                if (precision >= 0 && size_t(precision) < body.size())
                    body.resize(size_t(precision));
                Field(out, body, left, false, width, 0);
                break;
            }
            case '%':
                out += '%';
                break;
            default:
                // Not a conversion: the text stands as it is.
                out.append(start, size_t(p - start) + (*p ? 1 : 0));
                // The format ended inside a field: step back so that the loop's ++p lands on the
                // terminator, not beyond it.
                if (*p == '\0')
                    --p;
                break;
        }
    }
    va_end(args);
    // The loop checks the limit only between fields, so the last one can overshoot and is cut
    // here.
    if (out.size() > kLimit)
        out.resize(kLimit);
    std::memcpy(buffer, out.data(), out.size());
    buffer[out.size()] = '\0';
    return int16_t(out.size());
}
