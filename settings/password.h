// The password encoding: upper-case, then scramble in place with two chained passes. Only the
// encoded form of a password is ever stored or compared; nothing decodes it.
#pragma once

#include "win16/wintypes.h"

// The edge constant mixed into the first byte of each pass. Passwords stored with another value
// are not recognised, so it never changes.
#define PASSWORD_EDGE_CONSTANT 0x5A

// Upper-cases text in place (ANSI), then scrambles it; the length never changes.
void EncodePassword(LPSTR text);
// The two passes over the zero-terminated text, in place.
void ScramblePassword(LPSTR text);
// byte ^= low 8 bits of value when the result is an allowed byte; 1 when it changed the byte.
BOOL MixByte(BYTE* byte, WORD value);
// Whether the encoding may put this byte into a stored password.
BOOL IsAllowedPasswordByte(BYTE value);

// The profile value that reads back as the encoded password exactly. The profile reader drops
// blanks at both ends and one pair of matching quotes around a value, so a value that begins or
// ends with a blank, or begins and ends with the same quote, gets one more pair of quotes; every
// other value is written as it is, so passwords stored before read back as before. out holds
// PASSWORD_STORED_BUFFER bytes.
#define PASSWORD_STORED_BUFFER 23
void StoredPasswordForm(LPCSTR encoded, LPSTR out);
