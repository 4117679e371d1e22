// The password encoding and the set of bytes it may produce.
#include "settings/password.h"

#include <cstring>

#include "win16/user.h"

namespace {

// The bytes a stored password may hold: printable and safe in a profile file.
struct ByteRange {
    BYTE first;
    BYTE last;
};
const ByteRange allowedBytes[] = {
    {33, 60},    // '!' to '<'; 0 to 32 (controls and space) are out
    {62, 90},    // '>' to 'Z'; '=' (61) would split a profile line
    {92, 92},    // backslash; '[' (91) would look like a section
    {94, 126},   // '^' to '~'; ']' (93) likewise, 127 to 144 are out
    {145, 146},  // the two single quotation marks; 147 to 159 are out
    {160, 255},  // no-break space and the upper half
};

}  // namespace

BOOL IsAllowedPasswordByte(BYTE value) {
    for (const ByteRange& r : allowedBytes) {
        if (value >= r.first && value <= r.last) {
            return TRUE;
        }
    }
    return FALSE;
}

BOOL MixByte(BYTE* byte, WORD value) {
    BYTE t = static_cast<BYTE>(*byte ^ (value & 0xFF));
    if (!IsAllowedPasswordByte(t)) {
        return FALSE;
    }
    *byte = t;
    return TRUE;
}

void ScramblePassword(LPSTR text) {
    int16_t n = lstrlen(text);
    if (n == 0) {
        return;
    }
    BYTE* bytes = reinterpret_cast<BYTE*>(text);
    WORD length = static_cast<WORD>(n);

    // Forward pass: each byte after the first is chained to its left neighbour's new value.
    for (int16_t p = 0; p < n; ++p) {
        BYTE b = bytes[p];
        MixByte(&b, length);
        if (p == 0) {
            MixByte(&b, PASSWORD_EDGE_CONSTANT);
        } else {
            MixByte(&b, static_cast<WORD>(p));
            MixByte(&b, bytes[p - 1]);
        }
        bytes[p] = b;
    }
    if (n < 2) {
        return;
    }
    // Backward pass: chained to the right neighbour's new value.
    for (int16_t p = static_cast<int16_t>(n - 1); p >= 0; --p) {
        BYTE b = bytes[p];
        MixByte(&b, length);
        if (p == n - 1) {
            MixByte(&b, PASSWORD_EDGE_CONSTANT);
        } else {
            MixByte(&b, static_cast<WORD>(p));
            MixByte(&b, bytes[p + 1]);
        }
        bytes[p] = b;
    }
}

namespace {

BOOL IsProfileBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == 0x1A;
}

BOOL IsQuote(char c) {
    return c == '"' || c == '\'';
}

}  // namespace

void StoredPasswordForm(LPCSTR encoded, LPSTR out) {
    int16_t n = lstrlen(encoded);
    if (n > PASSWORD_STORED_BUFFER - 3) {
        n = PASSWORD_STORED_BUFFER - 3;
    }
    BOOL quotedPair = n >= 2 && IsQuote(encoded[0]) && encoded[n - 1] == encoded[0];
    BOOL blankEnd = n >= 1 && (IsProfileBlank(encoded[0]) || IsProfileBlank(encoded[n - 1]));
    if (!quotedPair && !blankEnd) {
        memcpy(out, encoded, static_cast<size_t>(n));
        out[n] = 0;
        return;
    }
    char quote = quotedPair ? encoded[0] : '"';
    out[0] = quote;
    memcpy(out + 1, encoded, static_cast<size_t>(n));
    out[n + 1] = quote;
    out[n + 2] = 0;
}

void EncodePassword(LPSTR text) {
    AnsiUpper(text);
    ScramblePassword(text);
}
