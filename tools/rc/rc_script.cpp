// The resource script: a hand-written lexer and recursive-descent parser for the practical
// subset of the classic RC language that the project's scripts use.
#include "tools/rc/rc_compiler.h"
#include "tools/rc/rc_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>

#include "platform/formats/dialog_template.h"
#include "win16/wintypes.h"

namespace rc {
namespace {

using platform::ResourceType;

// The constants a script may use without defining them: the style and dialog-result constants
// of the shared Windows header, so that scripts read like the classic ones.
struct BuiltIn {
    const char* name;
    int64_t value;
};
// The # operator takes its argument unexpanded, so the name stays "WS_POPUP" even where WS_POPUP
// is itself a macro, while the second field gets its value.
#define RC_CONSTANT(n) \
    { #n, (int64_t)(n) }
// Lookup compares these names with exact case, after the script's own #defines. A name found in
// neither place is an "unknown constant" when an expression needs it.
const BuiltIn kBuiltIns[] = {
    RC_CONSTANT(WS_OVERLAPPED),   RC_CONSTANT(WS_POPUP),
    RC_CONSTANT(WS_CHILD),        RC_CONSTANT(WS_VISIBLE),
    RC_CONSTANT(WS_DISABLED),     RC_CONSTANT(WS_CLIPSIBLINGS),
    RC_CONSTANT(WS_CLIPCHILDREN), RC_CONSTANT(WS_CAPTION),
    RC_CONSTANT(WS_BORDER),       RC_CONSTANT(WS_DLGFRAME),
    RC_CONSTANT(WS_SYSMENU),      RC_CONSTANT(WS_GROUP),
    RC_CONSTANT(WS_TABSTOP),      RC_CONSTANT(DS_ABSALIGN),
    RC_CONSTANT(DS_SETFONT),      RC_CONSTANT(DS_MODALFRAME),
    RC_CONSTANT(SS_LEFT),         RC_CONSTANT(SS_CENTER),
    RC_CONSTANT(SS_RIGHT),        RC_CONSTANT(SS_ICON),
    RC_CONSTANT(SS_NOPREFIX),     RC_CONSTANT(ES_LEFT),
    RC_CONSTANT(ES_PASSWORD),     RC_CONSTANT(ES_AUTOHSCROLL),
    RC_CONSTANT(BS_PUSHBUTTON),   RC_CONSTANT(BS_DEFPUSHBUTTON),
    RC_CONSTANT(BS_CHECKBOX),     RC_CONSTANT(BS_AUTOCHECKBOX),
    RC_CONSTANT(BS_GROUPBOX),     RC_CONSTANT(IDOK),
    RC_CONSTANT(IDCANCEL),        RC_CONSTANT(IDABORT),
    RC_CONSTANT(IDRETRY),         RC_CONSTANT(IDIGNORE),
    RC_CONSTANT(IDYES),           RC_CONSTANT(IDNO),
};
#undef RC_CONSTANT

// Memory options of the classic language; accepted and ignored, since nothing here moves.
const char* const kMemoryOptions[] = {"DISCARDABLE", "MOVEABLE", "FIXED",     "PURE",
                                      "IMPURE",      "PRELOAD",  "LOADONCALL"};

// The predefined control classes and their one-byte codes in a 16-bit template.
struct ControlClass {
    const char* name;
    uint8_t code;
};
// A class in a CONTROL statement that matches none of these is kept by name, with classCode left
// at 0.
const ControlClass kControlClasses[] = {
    {"BUTTON", 0x80},  {"EDIT", 0x81},      {"STATIC", 0x82},
    {"LISTBOX", 0x83}, {"SCROLLBAR", 0x84}, {"COMBOBOX", 0x85},
};

// The short control forms: class, default style (WS_CHILD | WS_VISIBLE is added to all), and
// whether the form starts with a text.
enum class TextForm { Text, NoText, IconName };
// One row steers the parse of a short form in ControlStatement. Its style is ORed onto WS_CHILD |
// WS_VISIBLE, and a style written at the end of the statement is then applied to that sum.
struct ShortControl {
    const char* keyword;
    uint8_t classCode;
    uint32_t style;
    // IconName also lets the text be a bare name and the size be left out.
    TextForm text;
};
const ShortControl kShortControls[] = {
    {"LTEXT", 0x82, SS_LEFT | WS_GROUP, TextForm::Text},
    {"CTEXT", 0x82, SS_CENTER | WS_GROUP, TextForm::Text},
    {"RTEXT", 0x82, SS_RIGHT | WS_GROUP, TextForm::Text},
    {"ICON", 0x82, SS_ICON, TextForm::IconName},
    {"EDITTEXT", 0x81, ES_LEFT | WS_BORDER | WS_TABSTOP, TextForm::NoText},
    {"PUSHBUTTON", 0x80, BS_PUSHBUTTON | WS_TABSTOP, TextForm::Text},
    {"DEFPUSHBUTTON", 0x80, BS_DEFPUSHBUTTON | WS_TABSTOP, TextForm::Text},
    {"CHECKBOX", 0x80, BS_CHECKBOX | WS_TABSTOP, TextForm::Text},
    {"AUTOCHECKBOX", 0x80, BS_AUTOCHECKBOX | WS_TABSTOP, TextForm::Text},
    {"GROUPBOX", 0x80, BS_GROUPBOX, TextForm::Text},
};

// Newlines give no token, so line and lineStart are what lets Directive find the end of a
// preprocessor line and ParseTop insist that '#' comes first on its line.
struct Token {
    enum Kind { End, Ident, Number, String, Punct } kind = End;
    std::string text;  // identifier, decoded string, or the punctuation character
    // From 0 to 0xFFFFFFFF. A minus sign is a Punct token of its own, which NestedPrimary applies.
    int64_t number = 0;
    int line = 1;
    size_t offset = 0;  // where the token starts, to re-read it as a bare file name
    bool lineStart = false;
};

// The parser records the first error and unwinds by returning false; nothing is thrown.
class Parser {
  public:
    // The text is held by reference and must outlive the parser; the path and the base folder are
    // copied.
    Parser(const std::string& text, const std::string& path, const std::string& baseDir)
        : text_(text), path_(path), baseDir_(baseDir) {}

    // Collects items into script_ until ParseTop stops. After an error the value stays empty, so
    // resources parsed before the bad line are not handed out.
    Result<Script> Run() {
        Result<Script> result;
        while (ParseTop()) {
        }
        if (!error_.empty()) {
            result.error = error_;
            return result;
        }
        result.value = std::move(script_);
        return result;
    }

  private:
    // ---- errors
    bool Fail(int line, const std::string& message) {
        // Only the first message is kept. Once error_ is set, Lex hands out End tokens, and the
        // failures those cause on the way out must not replace the real reason.
        if (error_.empty()) {
            error_ = path_ + ":" + std::to_string(line) + ": " + message;
        }
        return false;
    }
    // Blames the line of the next token. Peek may call Lex, so the lexer itself uses the overload
    // with a line, and so does code that has already moved past the place it wants to name.
    bool Fail(const std::string& message) { return Fail(Peek().line, message); }

    // ---- lexer
    void SkipBlanks() {
        // Each pass removes one blank, newline or comment; the loop ends at the first character of
        // a token or at the end of the text.
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
                // Blanks and comments leave this flag alone, so '#' may follow them on its line. A
                // newline inside a block comment does not set it: after a token and a comment that
                // runs onto the next line, a '#' behind the comment does not count as starting a
                // line.
                atLineStart_ = true;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' || c == 0x1A) {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
                while (pos_ < text_.size() && text_[pos_] != '\n') {
                    ++pos_;
                }
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
                // The search for the end runs through the rest of the text, so the line where the
                // comment opened is saved for the message.
                int startLine = line_;
                pos_ += 2;
                while (pos_ + 1 < text_.size() && !(text_[pos_] == '*' && text_[pos_ + 1] == '/')) {
                    if (text_[pos_] == '\n') {
                        ++line_;
                    }
                    ++pos_;
                }
                if (pos_ + 1 >= text_.size()) {
                    pos_ = text_.size();
                    Fail(startLine, "unterminated comment");
                    return;
                }
                pos_ += 2;
            } else {
                return;
            }
        }
    }

    // The position is recorded after the blanks are skipped, so offset is the token's first
    // character, which FileName relies on when it goes back.
    Token Lex() {
        SkipBlanks();
        Token t;
        t.line = line_;
        t.offset = pos_;
        t.lineStart = atLineStart_;
        atLineStart_ = false;
        // After an error the text counts as finished. The bad number or string itself still comes
        // back as a token, and parsing may go on for a step, but the token after it is End, which
        // stops the parser's loops.
        if (pos_ >= text_.size() || !error_.empty()) {
            t.kind = Token::End;
            return t;
        }
        char c = text_[pos_];
        if (std::isalpha((unsigned char)c) || c == '_') {
            size_t start = pos_;
            // Names may hold dots, as in a resource named after its file.
            while (pos_ < text_.size() && (std::isalnum((unsigned char)text_[pos_]) ||
                                           text_[pos_] == '_' || text_[pos_] == '.')) {
                ++pos_;
            }
            t.kind = Token::Ident;
            t.text = text_.substr(start, pos_ - start);
        } else if (std::isdigit((unsigned char)c)) {
            LexNumber(&t);
        } else if (c == '"') {
            LexString(&t);
        } else {
            // A character without a rule of its own also becomes a token; the parser rejects it
            // where the grammar has no place for it.
            ++pos_;
            t.kind = Token::Punct;
            t.text = std::string(1, c);
        }
        return t;
    }

    // Only the 0x prefix changes the base: 010 is decimal 10, not octal 8.
    void LexNumber(Token* t) {
        t->kind = Token::Number;
        size_t start = pos_;
        int base = 10;
        if (text_[pos_] == '0' && pos_ + 1 < text_.size() &&
            (text_[pos_ + 1] == 'x' || text_[pos_ + 1] == 'X')) {
            base = 16;
            pos_ += 2;
        }
        uint64_t value = 0;
        size_t digits = 0;
        // Hex digits are scanned in both bases, and one too large for the base ends the scan. In
        // 12AB the value is 12 when A stops it, and the check behind the suffix reports '12A'.
        while (pos_ < text_.size() && std::isxdigit((unsigned char)text_[pos_])) {
            char d = text_[pos_];
            int v = std::isdigit((unsigned char)d) ? d - '0' : std::toupper(d) - 'A' + 10;
            if (v >= base) {
                break;
            }
            value = value * base + v;
            // Testing after every digit keeps value at or below 0xFFFFFFFF before the next
            // multiplication, so its 64 bits cannot wrap. 4294967295 passes; 4294967296 fails on
            // its last digit.
            if (value > 0xFFFFFFFFull) {
                Fail(t->line, "number too large: " + text_.substr(start, pos_ + 1 - start));
                return;
            }
            ++pos_;
            ++digits;
        }
        // Reached by a prefix with nothing behind it, such as "0x".
        if (digits == 0) {
            Fail(t->line, "malformed number");
            return;
        }
        // A long or unsigned suffix changes nothing for us.
        while (pos_ < text_.size() && (text_[pos_] == 'L' || text_[pos_] == 'l' ||
                                       text_[pos_] == 'U' || text_[pos_] == 'u')) {
            ++pos_;
        }
        if (pos_ < text_.size() &&
            (std::isalnum((unsigned char)text_[pos_]) || text_[pos_] == '_')) {
            Fail(t->line, "malformed number '" + text_.substr(start, pos_ + 1 - start) + "'");
            return;
        }
        t->number = int64_t(value);
    }

    // Decodes into a local buffer and hands it over only at the closing quote. A string may not
    // cross a line end, so a forgotten quote is reported on its own line instead of swallowing the
    // lines below.
    void LexString(Token* t) {
        t->kind = Token::String;
        ++pos_;  // opening quote
        std::string out;
        for (;;) {
            if (pos_ >= text_.size() || text_[pos_] == '\n') {
                Fail(t->line, "unterminated string");
                return;
            }
            char c = text_[pos_++];
            if (c == '"') {
                // A doubled quote stands for one quote character.
                if (pos_ < text_.size() && text_[pos_] == '"') {
                    // The scan goes on behind the pair, so "a""b" is one string of three
                    // characters: a, a quote and b.
                    out += '"';
                    ++pos_;
                    continue;
                }
                break;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) {
                Fail(t->line, "unterminated string");
                return;
            }
            char e = text_[pos_++];
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'a':
                    out += '\a';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '"':
                    out += '"';
                    break;
                case '\'':
                    out += '\'';
                    break;
                case 'x': {
                    // At most two digits are taken, so "\x414" is the letter A followed by the
                    // digit 4.
                    int value = 0, n = 0;
                    while (n < 2 && pos_ < text_.size() &&
                           std::isxdigit((unsigned char)text_[pos_])) {
                        char d = text_[pos_++];
                        value =
                            value * 16 +
                            (std::isdigit((unsigned char)d) ? d - '0' : std::toupper(d) - 'A' + 10);
                        ++n;
                    }
                    if (n == 0) {
                        Fail(t->line, "\\x without hex digits");
                        return;
                    }
                    out += char(value);
                    break;
                }
                default:
                    if (e >= '0' && e <= '7') {
                        // \101 is 1 * 64 + 0 * 8 + 1 = 65, the letter A. Three digits can exceed a
                        // byte: \377 is 255 and passes, \400 is 256 and is refused.
                        int value = e - '0', n = 1;
                        while (n < 3 && pos_ < text_.size() && text_[pos_] >= '0' &&
                               text_[pos_] <= '7') {
                            value = value * 8 + (text_[pos_++] - '0');
                            ++n;
                        }
                        if (value > 255) {
                            Fail(t->line, "octal escape out of range");
                            return;
                        }
                        out += char(value);
                    } else {
                        Fail(t->line, std::string("unknown escape '\\") + e + "'");
                        return;
                    }
            }
        }
        t->text = out;
    }

    // One token of lookahead, lexed on demand. The reference points to peek_, which the first Peek
    // after a Next overwrites, so callers copy the line or text they need for longer.
    const Token& Peek() {
        if (!peeked_) {
            peek_ = Lex();
            peeked_ = true;
        }
        return peek_;
    }
    Token Next() {
        Token t = Peek();
        peeked_ = false;
        lastLine_ = t.line;
        return t;
    }
    bool IsPunct(char c) {
        const Token& t = Peek();
        return t.kind == Token::Punct && t.text[0] == c;
    }
    bool IsWord(const char* word) {
        const Token& t = Peek();
        return t.kind == Token::Ident && SameWord(t.text, word);
    }
    bool Expect(char c) {
        if (!IsPunct(c)) {
            // A missing separator belongs to the line it is missing from, not the next one.
            return Fail(lastLine_, std::string("expected '") + c + "'" + Found());
        }
        Next();
        return true;
    }
    // Builds the tail of an "expected ..." message from the token ahead, without taking it. The
    // text brings its own comma, as in "expected ',', found a number".
    std::string Found() {
        const Token& t = Peek();
        switch (t.kind) {
            case Token::End:
                return ", found the end of the file";
            case Token::Ident:
                return ", found '" + t.text + "'";
            case Token::Number:
                return ", found a number";
            case Token::String:
                return ", found a string";
            case Token::Punct:
                return ", found '" + t.text + "'";
        }
        return "";
    }

    // Reads what follows as a file name: a string, or a run of non-blank characters.
    bool FileName(std::string* name, int* line) {
        const Token& t = Peek();
        *line = t.line;
        if (t.kind == Token::String) {
            *name = Next().text;
        } else if (t.kind == Token::End) {
            return Fail("expected a file name" + Found());
        } else {
            // Peek has already cut the name into tokens, taking just "res" from res\app.bmp, so
            // the scan returns to the token's first character and drops the lookahead. line_ needs
            // no change, because no token crosses a line end.
            pos_ = t.offset;
            peeked_ = false;
            size_t start = pos_;
            while (pos_ < text_.size() && !std::isspace((unsigned char)text_[pos_])) {
                ++pos_;
            }
            *name = text_.substr(start, pos_ - start);
        }
        if (name->empty()) {
            return Fail(*line, "empty file name");
        }
        // res\app.bmp becomes res/app.bmp, the form that the tests for a leading '/' and the
        // joining with baseDir_ expect.
        std::replace(name->begin(), name->end(), '\\', '/');
        return true;
    }

    // ---- expressions
    bool IsConstant(const Token& t) {
        // Decides between number and name where the grammar allows both. With #define ABOUT 5 in
        // force, "ABOUT DIALOG" is resource 5; without it, the resource is named ABOUT.
        return t.kind == Token::Number || (t.kind == Token::Ident && Lookup(t.text).has_value());
    }
    // The script's own names come first, so a #define can give a built-in constant another value.
    // Case counts here, unlike in keywords.
    std::optional<int64_t> Lookup(const std::string& name) {
        auto it = defines_.find(name);
        if (it != defines_.end()) {
            return it->second;
        }
        for (const BuiltIn& b : kBuiltIns) {
            if (name == b.name) {
                return b.value;
            }
        }
        return std::nullopt;
    }

    // How deep unary operators and parentheses may nest: far beyond any real script, and
    // shallow enough that the recursion never runs out of stack.
    static constexpr int kMaxExpressionDepth = 256;

    // Limits the recursion of NestedPrimary. Each '-', '~' and '(' costs a level, so -(1) takes
    // three. The count is taken back on failure too.
    bool Primary(int64_t* value) {
        if (expressionDepth_ >= kMaxExpressionDepth) {
            return Fail("expression nested more than " + std::to_string(kMaxExpressionDepth) +
                        " deep");
        }
        ++expressionDepth_;
        bool ok = NestedPrimary(value);
        --expressionDepth_;
        return ok;
    }
    bool NestedPrimary(int64_t* value) {
        const Token& t = Peek();
        if (IsPunct('-')) {
            Next();
            if (!Primary(value)) {
                return false;
            }
            *value = -*value;
            return true;
        }
        // The result is cut to 32 bits, so ~0 is 4294967295 and not -1. Style accepts that as all
        // bits set, while Word refuses it as too large.
        if (IsPunct('~')) {
            Next();
            if (!Primary(value)) {
                return false;
            }
            *value = ~*value & 0xFFFFFFFF;
            return true;
        }
        // Parentheses hold a full Expression, which is how '|' and '&' can be used where only an
        // Additive is read, as in the terms of a style.
        if (IsPunct('(')) {
            Next();
            return Expression(value) && Expect(')');
        }
        if (t.kind == Token::Number) {
            *value = Next().number;
            return true;
        }
        if (t.kind == Token::Ident) {
            std::optional<int64_t> v = Lookup(t.text);
            if (!v) {
                return Fail("unknown constant '" + t.text + "'");
            }
            Next();
            *value = *v;
            return true;
        }
        return Fail("expected a number" + Found());
    }
    // Works from left to right, so 7 - 2 + 1 is 6. Each operand is a Primary, which makes a sign
    // bind tighter than the operators here.
    bool Additive(int64_t* value) {
        if (!Primary(value)) {
            return false;
        }
        while (IsPunct('+') || IsPunct('-')) {
            char op = Next().text[0];
            int64_t rhs;
            if (!Primary(&rhs)) {
                return false;
            }
            *value = op == '+' ? *value + rhs : *value - rhs;
        }
        return true;
    }
    // '|' and '&' share one level and are taken from left to right, unlike in C: 1 | 2 & 2 gives
    // (1 | 2) & 2 = 2, where C gives 3. '+' and '-' bind tighter, since each operand is an
    // Additive.
    bool Expression(int64_t* value) {
        if (!Additive(value)) {
            return false;
        }
        while (IsPunct('|') || IsPunct('&')) {
            char op = Next().text[0];
            int64_t rhs;
            if (!Additive(&rhs)) {
                return false;
            }
            *value = op == '|' ? (*value | rhs) : (*value & rhs);
        }
        return true;
    }

    // A style: terms joined by '|'; "NOT x" clears x's bits from what the terms before it (and
    // the default) set.
    bool Style(uint32_t* style) {
        // Terms are read with Additive, not Expression, so that NOT covers just the term behind
        // it. For a PUSHBUTTON, "NOT WS_TABSTOP | WS_GROUP" starts from the default bits, clears
        // WS_TABSTOP and then sets WS_GROUP.
        for (;;) {
            bool clear = false;
            if (IsWord("NOT")) {
                Next();
                clear = true;
            }
            int64_t v;
            if (!Additive(&v)) {
                return false;
            }
            // Values that fit 32 bits pass whether signed or unsigned, so -1 becomes 0xFFFFFFFF.
            // The test has to precede the cast, which would silently drop higher bits.
            if (v < INT32_MIN || v > int64_t(UINT32_MAX)) {
                return Fail("style out of range");
            }
            uint32_t bits = uint32_t(v);
            *style = clear ? (*style & ~bits) : (*style | bits);
            if (!IsPunct('|')) {
                return true;
            }
            Next();
        }
    }

    // Reads a 16-bit field that may be meant as signed or unsigned: -32768 to 65535 pass, and -1
    // is stored as 65535. The what argument names the field in the message.
    bool Word(uint16_t* out, const char* what) {
        // Saved first, because once the expression is read the next token may be on a later line.
        int line = Peek().line;
        int64_t v;
        if (!Expression(&v)) {
            return false;
        }
        if (v < -32768 || v > 65535) {
            return Fail(line, std::string(what) + " out of range: " + std::to_string(v));
        }
        *out = uint16_t(v);
        return true;
    }
    bool Comma() { return Expect(','); }
    bool OptionalComma() {
        if (IsPunct(',')) {
            Next();
        }
        return true;
    }

    // ---- top level
    bool Directive(const Token& hash) {
        // The lexer drops newlines, so the end of a directive is found by comparing the line of
        // the next token with that of '#'.
        Token word = Next();
        if (word.kind != Token::Ident || word.line != hash.line) {
            return Fail(hash.line, "expected a directive after '#'");
        }
        // A quoted header is read at this point, so its #defines are known to the lines below and
        // not to those above.
        if (word.text == "include" && Peek().kind == Token::String && Peek().line == hash.line) {
            Token name = Next();
            return IncludeHeader(name.text, hash.line);
        }
        if (word.text == "include" || word.text == "pragma") {
            // <windows.h> and the like: the built-in constants stand in for the classic
            // headers. "#pragma once" is what a shared header starts with.
            while (Peek().kind != Token::End && Peek().line == hash.line) {
                Next();
            }
            // The loop also stops at the End token that follows a lexing error, so error_ decides
            // whether the line was good.
            return error_.empty();
        }
        if (word.text != "define") {
            return Fail(hash.line, "unknown directive '#" + word.text + "'");
        }
        Token name = Next();
        if (name.kind != Token::Ident || name.line != hash.line) {
            return Fail(hash.line, "expected a name after #define");
        }
        if (Peek().kind == Token::End || Peek().line != hash.line) {
            return Fail(hash.line, "#define " + name.text + " needs a value");
        }
        // The value is computed now and kept as a number, not as text: after #define A 1+1 the
        // expression 4-A is 2, where the text replacement of C would give 4.
        int64_t value;
        if (!Expression(&value)) {
            return false;
        }
        if (Peek().kind != Token::End && Peek().line == hash.line) {
            return Fail(hash.line, "unexpected text after #define " + name.text + Found());
        }
        // Repeating a #define with the same value is accepted, so a header may be included twice.
        // The test covers names defined by scripts and headers, not the built-in ones.
        if (defines_.count(name.text) && defines_[name.text] != value) {
            return Fail(hash.line, "'" + name.text + "' redefined");
        }
        defines_[name.text] = value;
        return true;
    }

    // A header shared with the C++ code ("resource.h"): its #defines join the script's. It may
    // hold nothing but preprocessor lines and comments.
    bool IncludeHeader(const std::string& name, int line) {
        // Ends the recursion when headers include each other. The script is at depth 0 and headers
        // reach depth 8; a quoted #include inside one at depth 8 fails.
        if (includeDepth_ >= kMaxIncludeDepth) {
            return Fail(line, "#include nested too deeply at '" + name + "'");
        }
        std::string full = !name.empty() && name[0] == '/' ? name : baseDir_ + "/" + name;
        std::optional<std::string> text = ReadFile(full);
        if (!text) {
            return Fail(line, "cannot read '" + name + "'");
        }
        script_.filesRead.push_back(full);
        // Messages name the header as the script's own path names the script.
        size_t slash = full.find_last_of('/');
        size_t scriptSlash = path_.find_last_of('/');
        // For the script path src/app.rc and the header resource.h, messages show src/resource.h.
        // A script path without a slash leaves the name as written.
        std::string shown = name[0] == '/' || scriptSlash == std::string::npos
                                ? name
                                : path_.substr(0, scriptSlash + 1) + name;
        // A parser of its own keeps the header's position, line count and lookahead apart from the
        // script's. Its base is the header's folder, so a quoted #include inside is resolved from
        // there. It refers to *text, which lives until this method returns.
        Parser header(*text, shown, slash == std::string::npos ? "." : full.substr(0, slash));
        header.headerOnly_ = true;
        header.includeDepth_ = includeDepth_ + 1;
        // The header starts with a copy of the names known so far, so it can use them, and a
        // conflicting value is caught as a redefinition.
        header.defines_ = defines_;
        while (header.ParseTop()) {
        }
        if (!header.error_.empty()) {
            // Copied as it stands: the message already carries the header's path and line, and
            // Fail would put the script's in front.
            error_ = header.error_;
            return false;
        }
        // Nothing is lost by replacing the map, since the header's began as a copy of this one.
        defines_ = std::move(header.defines_);
        for (std::string& file : header.script_.filesRead) {
            script_.filesRead.push_back(std::move(file));
        }
        return true;
    }

    // Takes one directive, string table or resource. False means stop, either at the end of the
    // text or after an error; the callers look at error_ to tell which.
    bool ParseTop() {
        // A lexing error may be recorded while the item that met it still returned true, as when a
        // #define ends in a number that is too large. It is caught here before the next item.
        if (!error_.empty()) {
            return false;
        }
        const Token& t = Peek();
        if (t.kind == Token::End) {
            return false;
        }
        if (t.kind == Token::Punct && t.text == "#") {
            if (!t.lineStart) {
                return Fail("'#' must start a line");
            }
            Token hash = Next();
            return Directive(hash);
        }
        // Directives have been dealt with above, so whatever else turns up in a header is refused.
        if (headerOnly_) {
            return Fail("a header included by a resource script holds only #define lines" +
                        Found());
        }
        if (IsWord("STRINGTABLE")) {
            Next();
            return StringTable();
        }
        Resource res;
        // Copied now, because t refers to the lookahead token, which later calls to Peek replace.
        int line = t.line;
        if (IsConstant(t)) {
            if (!Word(&res.id, "resource number")) {
                return false;
            }
        } else if (t.kind == Token::Ident || t.kind == Token::String) {
            // Upper-casing at this point makes About and ABOUT the same name for the duplicate
            // check in Add.
            res.name = Upper(Next().text);
            if (res.name.empty()) {
                return Fail(line, "empty resource name");
            }
        } else {
            return Fail("expected a resource name or number" + Found());
        }
        const Token& type = Peek();
        if (type.kind != Token::Ident) {
            return Fail("expected a resource type" + Found());
        }
        std::string word = Upper(Next().text);
        bool ok;
        if (word == "BITMAP") {
            res.type = ResourceType::Bitmap;
            ok = FileResource(&res);
        } else if (word == "ICON") {
            res.type = ResourceType::Icon;
            ok = FileResource(&res);
        } else if (word == "RCDATA") {
            res.type = ResourceType::RcData;
            ok = FileResource(&res);
        } else if (word == "DIALOG") {
            res.type = ResourceType::Dialog;
            ok = Dialog(&res);
        } else {
            return Fail(line, "unknown resource type '" + word + "'");
        }
        // The resource is added only after its body has parsed, with the line of its first token,
        // so a duplicate is reported where it starts.
        return ok && Add(std::move(res), line);
    }

    // A resource is known by type and name, or by type and number when the name is empty. Bitmap 1
    // and icon 1 can both exist; a second bitmap 1 is an error.
    bool Add(Resource res, int line) {
        for (const Resource& other : script_.resources) {
            if (other.type == res.type && other.name == res.name &&
                (!res.name.empty() || other.id == res.id)) {
                std::string what = res.name.empty() ? std::to_string(res.id) : res.name;
                return Fail(line, "duplicate resource " + what);
            }
        }
        script_.resources.push_back(std::move(res));
        return true;
    }

    // Skips option words, if there are any, up to the first other token. A bare file name such as
    // fixed.bmp is not taken for FIXED, because the lexer keeps the dot and what follows it in one
    // identifier.
    void MemoryOptions() {
        for (;;) {
            const Token& t = Peek();
            if (t.kind != Token::Ident) {
                return;
            }
            bool known = false;
            for (const char* option : kMemoryOptions) {
                known = known || SameWord(t.text, option);
            }
            if (!known) {
                return;
            }
            Next();
        }
    }

    bool FileResource(Resource* res) {
        MemoryOptions();
        std::string name;
        int line;
        if (!FileName(&name, &line)) {
            return false;
        }
        std::string full = !name.empty() && name[0] == '/' ? name : baseDir_ + "/" + name;
        std::optional<std::string> bytes = ReadFile(full);
        if (!bytes) {
            return Fail(line, "cannot read '" + name + "'");
        }
        script_.filesRead.push_back(full);
        // Catch a file named under the wrong type early, while the script line is known.
        if (res->type == ResourceType::Bitmap && bytes->compare(0, 2, "BM") != 0) {
            return Fail(line, "'" + name + "' is not a BMP file");
        }
        // An icon file starts with a zero word and the word 1, low byte first, and its header is
        // six bytes long. The length 4 is spelled out because the literal begins with a zero byte,
        // at which a plain C string would end.
        if (res->type == ResourceType::Icon &&
            (bytes->size() < 6 || bytes->compare(0, 4, std::string("\0\0\1\0", 4)) != 0)) {
            return Fail(line, "'" + name + "' is not an ICO file");
        }
        // The content is kept byte for byte, the file's own header included.
        res->data.assign(bytes->begin(), bytes->end());
        return true;
    }

    bool Begin() {
        if (IsWord("BEGIN") || IsPunct('{')) {
            Next();
            return true;
        }
        return Fail("expected BEGIN or '{'" + Found());
    }
    // END and '}' are equal here: either one closes a block, whether BEGIN or '{' opened it.
    bool AtEnd() { return IsWord("END") || IsPunct('}'); }

    // Each string becomes a Resource of its own with its number as the id, so several tables in
    // one script form a single set.
    bool StringTable() {
        MemoryOptions();
        if (!Begin()) {
            return false;
        }
        while (!AtEnd()) {
            // Checked here so that an unclosed table is reported as such; Word would only say that
            // it expected a number.
            if (Peek().kind == Token::End) {
                return Fail("missing END of STRINGTABLE");
            }
            int line = Peek().line;
            Resource res;
            res.type = ResourceType::String;
            if (!Word(&res.id, "string number")) {
                return false;
            }
            OptionalComma();
            if (Peek().kind != Token::String) {
                return Fail("expected a string" + Found());
            }
            // Escapes are decoded by now, so the limit below counts stored bytes: "\x41" counts as
            // one.
            std::string text = Next().text;
            // The 16-bit string table stores each length in one byte.
            if (text.size() > 255) {
                return Fail(line, "string " + std::to_string(res.id) + " is longer than 255");
            }
            res.data.assign(text.begin(), text.end());
            // Searches the whole script and not just this table, since a number may be used only
            // once across all tables.
            for (const Resource& other : script_.resources) {
                if (other.type == ResourceType::String && other.id == res.id) {
                    return Fail(line, "duplicate string " + std::to_string(res.id));
                }
            }
            script_.resources.push_back(std::move(res));
        }
        Next();
        return true;
    }

    // ---- dialogs
    struct Control {
        // These hold the 16-bit patterns that Word stores; Dialog turns the coordinates back into
        // signed values.
        uint16_t x = 0, y = 0, cx = 0, cy = 0, id = 0;
        uint32_t style = 0;
        uint8_t classCode = 0;  // 0: classText names the class
        std::string classText;
        // When true, ordinal takes the place of the text, and text stays empty.
        bool textIsOrdinal = false;
        uint16_t ordinal = 0;
        std::string text;
    };

    // Text of a control: a string, or a number (an ordinal such as an icon's); for ICON also a
    // bare name.
    bool ControlText(Control* c, bool allowName) {
        // The order of the tests matters. A name that has a #define is taken as its number, even
        // for ICON; only an undefined name is kept as text, upper-cased in the same way as
        // resource names.
        const Token& t = Peek();
        if (t.kind == Token::String) {
            c->text = Next().text;
            return true;
        }
        if (IsConstant(t) || IsPunct('-')) {
            c->textIsOrdinal = true;
            return Word(&c->ordinal, "ordinal");
        }
        if (allowName && t.kind == Token::Ident) {
            c->text = Upper(Next().text);
            return true;
        }
        return Fail("expected the control's text" + Found());
    }

    bool Rect(Control* c) {
        return Word(&c->x, "x") && Comma() && Word(&c->y, "y") && Comma() && Word(&c->cx, "cx") &&
               Comma() && Word(&c->cy, "cy");
    }

    // Two grammars fill the same Control. CONTROL spells everything out, with the style before the
    // rectangle; the short forms take class and default style from kShortControls and allow a
    // style only at the end.
    bool ControlStatement(Control* c) {
        int line = Peek().line;
        if (Peek().kind != Token::Ident) {
            return Fail("expected a control" + Found());
        }
        std::string word = Upper(Next().text);
        // Set before any style is read, so that a script can take a bit back with NOT WS_VISIBLE.
        c->style = WS_CHILD | WS_VISIBLE;
        if (word == "CONTROL") {
            if (!ControlText(c, false) || !Comma() || !Word(&c->id, "control id") || !Comma()) {
                return false;
            }
            const Token& cls = Peek();
            if (cls.kind != Token::String && cls.kind != Token::Ident) {
                return Fail("expected a control class" + Found());
            }
            std::string name = Next().text;
            for (const ControlClass& k : kControlClasses) {
                if (SameWord(name, k.name)) {
                    c->classCode = k.code;
                }
            }
            // No predefined class has code 0, so 0 after the search means another class, which is
            // kept by name as the script wrote it.
            if (c->classCode == 0) {
                if (name.empty()) {
                    return Fail(line, "empty control class");
                }
                c->classText = name;
            }
            return Comma() && Style(&c->style) && Comma() && Rect(c);
        }
        for (const ShortControl& s : kShortControls) {
            if (word != s.keyword) {
                continue;
            }
            c->classCode = s.classCode;
            c->style |= s.style;
            // EDITTEXT is the one form without a text; its id follows the keyword directly.
            if (s.text != TextForm::NoText) {
                if (!ControlText(c, s.text == TextForm::IconName) || !Comma()) {
                    return false;
                }
            }
            if (!Word(&c->id, "control id") || !Comma()) {
                return false;
            }
            if (s.text == TextForm::IconName) {
                // ICON name, id, x, y [, cx, cy [, style]]: the size is optional.
                if (!Word(&c->x, "x") || !Comma() || !Word(&c->y, "y")) {
                    return false;
                }
                // Once a comma follows y, both cx and cy are required, and a style can come only
                // behind them. Without that comma the size stays 0 x 0.
                if (IsPunct(',')) {
                    Next();
                    if (!Word(&c->cx, "cx") || !Comma() || !Word(&c->cy, "cy")) {
                        return false;
                    }
                }
            } else if (!Rect(c)) {
                return false;
            }
            if (IsPunct(',')) {
                Next();
                return Style(&c->style);
            }
            return true;
        }
        return Fail(line, "unknown control '" + word + "'");
    }

    // Escapes such as \0 and \x00 can put a zero byte into a string. Strings in a dialog template
    // end at their first zero, so what follows it would be read as the next field.
    bool NoZero(const std::string& s, int line, const char* what) {
        if (s.find('\0') != std::string::npos) {
            return Fail(line, std::string(what) + " must not hold a zero byte");
        }
        return true;
    }

    // Reads the rectangle, the optional statements in whatever order they come, and the controls.
    // Only when all of that has parsed is the template built and res->data filled.
    bool Dialog(Resource* res) {
        MemoryOptions();
        uint16_t x, y, cx, cy;
        if (!Word(&x, "x") || !Comma() || !Word(&y, "y") || !Comma() || !Word(&cx, "cx") ||
            !Comma() || !Word(&cy, "cy")) {
            return false;
        }
        uint32_t style = WS_POPUP | WS_BORDER | WS_SYSMENU;
        bool haveStyle = false, haveFont = false, haveMenuOrdinal = false;
        std::string caption, className, menu, face;
        uint16_t pointSize = 0, menuOrdinal = 0;
        for (;;) {
            int line = Peek().line;
            if (IsWord("STYLE")) {
                Next();
                // A second STYLE would start from 0 again and silently discard the first, so it is
                // refused. A second CAPTION, FONT or CLASS simply replaces the earlier one.
                if (haveStyle) {
                    return Fail(line, "second STYLE");
                }
                haveStyle = true;
                // STYLE replaces the default style instead of adding to it, so a NOT in it can
                // only clear bits set by its own earlier terms.
                style = 0;
                if (!Style(&style)) {
                    return false;
                }
            } else if (IsWord("CAPTION")) {
                Next();
                if (Peek().kind != Token::String) {
                    return Fail("expected the caption's string" + Found());
                }
                caption = Next().text;
                if (!NoZero(caption, line, "a caption")) {
                    return false;
                }
            } else if (IsWord("FONT")) {
                Next();
                haveFont = true;
                if (!Word(&pointSize, "point size") || !Comma()) {
                    return false;
                }
                if (Peek().kind != Token::String) {
                    return Fail("expected the font's face name" + Found());
                }
                face = Next().text;
                if (face.empty()) {
                    return Fail(line, "empty face name");
                }
                if (!NoZero(face, line, "a face name")) {
                    return false;
                }
            } else if (IsWord("CLASS")) {
                Next();
                if (Peek().kind != Token::String) {
                    return Fail("expected the class name's string" + Found());
                }
                className = Next().text;
                if (!NoZero(className, line, "a class name")) {
                    return false;
                }
            } else if (IsWord("MENU")) {
                Next();
                const Token& m = Peek();
                // The same rule as for resource names: a name with a #define becomes a number,
                // another one an upper-cased name.
                if (IsConstant(m)) {
                    haveMenuOrdinal = true;
                    if (!Word(&menuOrdinal, "menu number")) {
                        return false;
                    }
                } else if (m.kind == Token::Ident || m.kind == Token::String) {
                    menu = Upper(Next().text);
                } else {
                    return Fail("expected a menu name" + Found());
                }
            } else {
                break;
            }
        }
        // Done after the loop, because a STYLE written below the FONT line resets style to 0 and
        // would drop the bit.
        if (haveFont) {
            style |= DS_SETFONT;
        }
        if (!Begin()) {
            return false;
        }
        std::vector<Control> controls;
        while (!AtEnd()) {
            if (Peek().kind == Token::End) {
                return Fail("missing END of DIALOG");
            }
            int line = Peek().line;
            Control c;
            if (!ControlStatement(&c) || !NoZero(c.text, line, "a control's text")) {
                return false;
            }
            controls.push_back(std::move(c));
            // A 16-bit dialog template counts its controls in one byte, so 255 fit and the 256th
            // is refused.
            if (controls.size() > 255) {
                return Fail(line, "more than 255 controls in one dialog");
            }
        }
        Next();

        // The bit tells a reader of the template that a point size and a face name follow the
        // caption, so a script that sets it in STYLE must also supply them with FONT.
        if ((style & DS_SETFONT) && !haveFont) {
            return Fail("DS_SETFONT without a FONT statement");
        }
        // The byte layout is the runtime's own, written by the one encoder.
        platform::DialogTemplate dialog;
        dialog.style = style;
        // A position written as -5 was stored by Word as 65531; the cast gives -5 back.
        dialog.x = int16_t(x);
        dialog.y = int16_t(y);
        dialog.cx = int16_t(cx);
        dialog.cy = int16_t(cy);
        if (haveMenuOrdinal) {
            dialog.menuOrdinal = menuOrdinal;
        } else {
            dialog.menu = menu;
        }
        dialog.className = className;
        dialog.caption = caption;
        dialog.pointSize = pointSize;
        dialog.faceName = face;
        for (const Control& c : controls) {
            platform::DialogItemTemplate item;
            item.x = int16_t(c.x);
            item.y = int16_t(c.y);
            item.cx = int16_t(c.cx);
            item.cy = int16_t(c.cy);
            item.id = c.id;
            item.style = c.style;
            // Predefined classes are turned from their code back into a name, so the item carries
            // a class name in both cases.
            item.className = c.classCode ? platform::PredefinedClassName(c.classCode) : c.classText;
            if (c.textIsOrdinal) {
                item.textOrdinal = c.ordinal;
            } else {
                item.text = c.text;
            }
            dialog.items.push_back(std::move(item));
        }
        res->data = platform::EncodeDialogTemplate(dialog);
        return true;
    }

    const std::string& text_;
    std::string path_, baseDir_;
    // While peeked_ is true, this already stands behind the peeked token; that token's offset is
    // the way back.
    size_t pos_ = 0;
    int line_ = 1;
    int expressionDepth_ = 0;  // Primary calls under way
    bool atLineStart_ = true;
    Token peek_;
    bool peeked_ = false;
    int lastLine_ = 1;  // the line of the last token taken
    std::string error_;
    // Names from #define, the included headers' among them, with their values already computed.
    std::map<std::string, int64_t> defines_;
    Script script_;
    static constexpr int kMaxIncludeDepth = 8;
    // Set on the parser of an included header; ParseTop then accepts nothing but directives.
    bool headerOnly_ = false;
    int includeDepth_ = 0;
};

// "res/app.rc" gives "res", "app.rc" gives "." and "/app.rc" gives "/", so a file name can be
// joined on with a slash in each case.
std::string Folder(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// The parser refers to text only during this call and the result owns its data, so the caller may
// drop text afterwards.
Result<Script> CompileScript(const std::string& text, const std::string& path,
                             const std::string& baseDir) {
    return Parser(text, path, baseDir).Run();
}

Result<Script> CompileScriptFile(const std::string& path) {
    std::optional<std::string> text = ReadFile(path);
    if (!text) {
        Result<Script> r;
        r.error = path + ":0: cannot read the resource script";
        return r;
    }
    return CompileScript(*text, path, Folder(path));
}

}  // namespace rc
