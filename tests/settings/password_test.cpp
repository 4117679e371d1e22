// The password encoding: the allowed set, refused mixes, the two passes, case and length.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "settings/password.h"
#include "win16/user.h"

namespace {

std::string Encoded(const std::string& typed) {
    char buffer[64] = {};
    std::memcpy(buffer, typed.data(), typed.size());
    EncodePassword(buffer);
    return std::string(buffer);
}

class PasswordTest : public ::testing::Test {
  protected:
    platform::ScopedContext context_;
};

TEST_F(PasswordTest, AllowedSetAtItsBoundaries) {
    // byte, allowed
    static const struct {
        int value;
        bool allowed;
    } cases[] = {
        {0, false},   {1, false},   {32, false},  {33, true},   {60, true},  {61, false},
        {62, true},   {90, true},   {91, false},  {92, true},   {93, false}, {94, true},
        {126, true},  {127, false}, {128, false}, {144, false}, {145, true}, {146, true},
        {147, false}, {159, false}, {160, true},  {200, true},  {255, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsAllowedPasswordByte(static_cast<BYTE>(c.value)) != 0, c.allowed)
            << "byte " << c.value;
    }
}

TEST_F(PasswordTest, MixByteRefusesResultsOutsideTheSet) {
    // byte, value, changed, byte after
    static const struct {
        BYTE byte;
        WORD value;
        BOOL changed;
        BYTE after;
    } cases[] = {
        {'A', 1, 1, '@'},      // 0x40 is allowed
        {'A', 0x101, 1, '@'},  // only the low 8 bits take part
        {'A', 124, 0, 'A'},    // would be '=' (61)
        {'A', 0x1A, 0, 'A'},   // would be '[' (91)
        {'A', 0x1C, 0, 'A'},   // would be ']' (93)
        {'A', 0x61, 0, 'A'},   // would be a space
        {'A', 'A', 0, 'A'},    // would be a zero byte
        {'A', 0xC1, 0, 'A'},   // would be 128
        {'A', 0xD1, 0, 'A'},   // would be 144
        {'A', 0xD3, 1, 0x92},  // 146, a quotation mark, is allowed
        {'A', 0xD2, 0, 'A'},   // would be 147
        {'A', 0xE1, 1, 0xA0},  // 160 is allowed
        {0xE9, 0, 1, 0xE9},    // mixing with 0 keeps an allowed byte and counts as done
        {0x10, 0, 0, 0x10},    // a control byte cannot stay "by mixing"
    };
    for (const auto& c : cases) {
        BYTE b = c.byte;
        EXPECT_EQ(MixByte(&b, c.value), c.changed) << int(c.byte) << " ^ " << c.value;
        EXPECT_EQ(b, c.after) << int(c.byte) << " ^ " << c.value;
    }
}

TEST_F(PasswordTest, WorkedExamples) {
    // "a": upper-cased to 'A' (0x41); one byte gets the forward pass only: ^1 gives '@', then
    // ^E (0x5A) would give 0x1A, a control byte, and is refused.
    EXPECT_EQ(Encoded("a"), "@");
    // "ab" -> "AB". Forward: 'A'^2 = 'C', ^E refused; 'B'^2 = '@', ^1 = 'A', ^'C' refused.
    // Backward from "CA": 'A'^2 = 'C', ^E refused; 'C'^2 = 'A', ^0 = 'A', ^'C' refused.
    EXPECT_EQ(Encoded("ab"), "AC");
    EXPECT_EQ(Encoded(""), "");
}

TEST_F(PasswordTest, EncodingKeepsLengthAndOnlyWritesAllowedBytes) {
    static const char* const passwords[] = {
        "secret",    "SECRET",     "a1b2c3",           "x",
        "zz",        "  spaced  ", "[brackets]=",      "12345678901234567890",
        "\xE9t\xE9", "~~~~",       "!\"#$%&'()*+,-./", "\x91\x92\xA0\xFF",
    };
    for (const char* password : passwords) {
        char upper[64] = {};
        std::strcpy(upper, password);
        AnsiUpper(upper);
        std::string encoded = Encoded(password);
        ASSERT_EQ(encoded.size(), std::strlen(password)) << password;
        for (size_t i = 0; i < encoded.size(); ++i) {
            BYTE out = static_cast<BYTE>(encoded[i]);
            EXPECT_NE(out, 0) << password << " at " << i;
            // A byte is either replaced by an allowed byte or left as it was typed.
            if (out != static_cast<BYTE>(upper[i])) {
                EXPECT_TRUE(IsAllowedPasswordByte(out)) << password << " at " << i;
            }
        }
    }
}

TEST_F(PasswordTest, LetterCaseDoesNotMatterButLettersDo) {
    EXPECT_EQ(Encoded("Hunter2"), Encoded("hUNTER2"));
    EXPECT_EQ(Encoded("\xE9l\xE8ve"), Encoded("\xC9L\xC8VE"));  // the ANSI upper half too
    EXPECT_NE(Encoded("hunter2"), Encoded("hunter3"));
    EXPECT_NE(Encoded("hunter2"), "HUNTER2");  // the stored form is not the typed text
}

TEST_F(PasswordTest, ChainedMixesUseTheNeighbourAlreadyEncodedInThisPass) {
    // "1A", n = 2. Forward: '1' ^ 2 = '3', ^ E = 'i'; 'A' ^ 2 = 'C', ^ 1 = 'B', ^ 'i' = '+'.
    // Backward from "i+": '+' ^ 2 = ')', ^ E = 's'; 'i' ^ 2 = 'k', ^ 0 = 'k', ^ 's' would be
    // 0x18 and is refused. Had the chain used the typed neighbour instead, 'A' ^ 2 ^ 1 ^ '1'
    // would have given 's' in the forward pass.
    EXPECT_EQ(Encoded("1A"), "ks");
    EXPECT_EQ(Encoded("1a"), "ks");
}

}  // namespace

namespace {

class StoredFormTest : public ::testing::Test {
  protected:
    StoredFormTest() {
        directory_ =
            (std::filesystem::temp_directory_path() /
             ("fendash-password-" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())))
                .string();
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
        platform::SetWindowsDirectory(directory_);
    }
    ~StoredFormTest() override { std::filesystem::remove_all(directory_); }
    // Written in its stored form and read back as the dialogs read it.
    std::string RoundTrip(const std::string& encoded) {
        char form[PASSWORD_STORED_BUFFER] = {};
        StoredPasswordForm(encoded.c_str(), form);
        EXPECT_TRUE(WritePrivateProfileString("ScreenSaver", "Password", form, "control.ini"));
        char back[21] = {};
        GetPrivateProfileString("ScreenSaver", "Password", "", back, sizeof back, "control.ini");
        return back;
    }
    platform::ScopedContext context_;
    std::string directory_;
};

TEST_F(StoredFormTest, ValuesThatTheReaderWouldChangeGetOneMorePairOfQuotes) {
    // encoded value, the form written
    const std::pair<const char*, const char*> cases[] = {
        {"\"AB\"", "\"\"AB\"\""},
        {"'AB'", "''AB''"},
        {"''", "''''"},
        {"\"", "\""},          // one quote alone is not a pair
        {"\"AB'", "\"AB'"},    // different quotes are not stripped
        {"A\"B\"", "A\"B\""},  // nor quotes inside
        {" AB", "\" AB\""},    // a blank at an end would be trimmed
        {"AB\t", "\"AB\t\""},
        {"ABC", "ABC"},  // everything else as before
        {"", ""},
    };
    for (const auto& [encoded, form] : cases) {
        SCOPED_TRACE(encoded);
        char written[PASSWORD_STORED_BUFFER] = {};
        StoredPasswordForm(encoded, written);
        EXPECT_STREQ(written, form);
        EXPECT_EQ(RoundTrip(encoded), encoded);
    }
    // Twenty characters between quotes read back whole into the 21-byte buffer.
    const std::string longest = "'" + std::string(18, 'Q') + "'";
    EXPECT_EQ(RoundTrip(longest), longest);
}

TEST_F(StoredFormTest, PasswordsWhoseEncodingTheReaderStrippedReadBackWhole) {
    // zqpic978 and the first others among a few thousand that encode to a value between two
    // equal quotes, which the reader stripped before; and some that do not.
    std::vector<std::string> quoted = {"zqpic978"}, plain;
    const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int i = 0; i < 200000 && quoted.size() < 12; ++i) {
        std::string typed;
        for (int n = i, len = 3 + i % 6; len > 0; --len, n /= int(letters.size()))
            typed += letters[size_t(n) % letters.size()];
        const std::string encoded = Encoded(typed);
        bool pair = encoded.size() >= 2 && (encoded[0] == '"' || encoded[0] == '\'') &&
                    encoded.back() == encoded[0];
        (pair ? quoted : plain).push_back(typed);
    }
    ASSERT_EQ(quoted.size(), 12u);
    plain.resize(8);
    for (const std::vector<std::string>* list : {&quoted, &plain})
        for (const std::string& typed : *list) {
            const std::string encoded = Encoded(typed);
            EXPECT_EQ(RoundTrip(encoded), encoded) << typed;
        }
    const std::string zqpic = Encoded("zqpic978");
    EXPECT_EQ(zqpic.front(), zqpic.back());
}

}  // namespace
