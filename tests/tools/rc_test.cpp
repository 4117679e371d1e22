// The resource compiler: dialog templates byte for byte, strings and their escapes, files
// landing under their names, the module definition, the errors with their lines, and one module
// compiled by the build and linked in.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/formats/dialog_template.h"
#include "platform/formats/resource_module.h"
#include "platform/platform.h"
#include "win16/user.h"
#include "tools/rc/rc_compiler.h"

// Feeds small scripts and module definitions to the resource compiler in memory and compares the
// resulting bytes, names, numbers and error messages with values worked out by hand. Compile runs
// a script, Find picks one resource from the result, and Expect builds the template bytes a dialog
// should have. Tests that need files on disk use the RcFiles fixture, which gives each its own
// temporary directory. The last two tests leave the in-memory route: one reads a module already
// linked into the test program, the other runs the compiler as a child process. A result's value
// is read only after ok() has been asserted.
const platform::ResourceModule& SampleResources();

namespace {

using Bytes = std::vector<uint8_t>;
using platform::ResourceType;

// Builds expected template bytes by hand, field by field, independently of the compiler.
struct Expect {
    // A chain ends by reading this member. The calls return a reference to the temporary Expect,
    // so the bytes are copied out before it is destroyed.
    Bytes b;
    Expect& byte(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    // Low byte first: word(0x1234) appends 34 12.
    Expect& word(uint16_t v) { return byte(v & 0xFF).byte(v >> 8); }
    // Low word first, so 0x50000003 becomes 03 00 00 50.
    Expect& dword(uint32_t v) { return word(v & 0xFFFF).word(v >> 16); }
    // Appends the text and its terminator. An empty text is thus a single zero byte, which is also
    // how a template says it has no menu or no class of its own.
    Expect& str(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return byte(0);
    }
    // The values are unsigned, so a coordinate of -1 is written as 0xFFFF.
    Expect& rect(uint16_t x, uint16_t y, uint16_t cx, uint16_t cy) {
        return word(x).word(y).word(cx).word(cy);
    }
};

// The script is always called "t.rc", which is why the expected errors begin with that name. Files
// the script mentions are looked up from dir.
rc::Result<rc::Script> Compile(const std::string& text, const std::string& dir = ".") {
    return rc::CompileScript(text, "t.rc", dir);
}

// Turns bytes into text so that a failed comparison shows a readable difference. The buffer holds
// two digits, a space and the terminator.
std::string Hex(const Bytes& bytes) {
    std::string out;
    char buf[4];
    for (uint8_t v : bytes) {
        std::snprintf(buf, sizeof buf, "%02x ", v);
        out += buf;
    }
    return out;
}

// With a name, the id is ignored; with an empty name, only an unnamed resource with that id
// matches. Returns the first match or null. The pointer leads into the script's own list, so the
// script must outlive it.
const rc::Resource* Find(const rc::Script& s, ResourceType type, const std::string& name,
                         uint16_t id = 0) {
    for (const rc::Resource& r : s.resources) {
        if (r.type == type && r.name == name && (!name.empty() || r.id == id)) {
            return &r;
        }
    }
    return nullptr;
}

// Style bits used below, spelled out so that a wrong constant in the compiler shows.
constexpr uint32_t kChild = 0x40000000, kVisible = 0x10000000, kPopup = 0x80000000,
                   kCaption = 0x00C00000, kBorder = 0x00800000, kSysMenu = 0x00080000,
                   kGroup = 0x00020000, kTabStop = 0x00010000, kSetFont = 0x40, kModal = 0x80;

TEST(RcDialog, TemplatesCompileToExactBytes) {
    struct Case {
        const char* what;
        const char* script;
        Bytes expected;
    };
    // The header is style, control count, rectangle, menu, class and caption, then point size and
    // face only with DS_SETFONT. A control is rectangle, id, style, class, text and a count of
    // extra bytes, 0 here. Classes 0x80, 0x81 and 0x82 are button, edit and static; 0xFF announces
    // a number in place of a text. In the second case NOT WS_VISIBLE takes that bit from the push
    // button's defaults and WS_GROUP is added, which leaves 0x40030000.
    const Case cases[] = {
        {"full header with font, generic control, -1 id and the control's default styles",
         "2001 DIALOG 250, 175, 170, 96\n"
         "STYLE WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT\n"
         "CAPTION \"<name>\"\n"
         "FONT 8, \"MS Sans Serif\"\n"
         "BEGIN\n"
         "  CONTROL \"Pass:\", -1, \"static\", SS_LEFT | WS_GROUP, 31, 45, 40, 14\n"
         "  CONTROL \"\", 107, \"edit\", ES_LEFT | ES_PASSWORD | WS_BORDER | WS_TABSTOP, "
         "71, 45, 80, 14\n"
         "END\n",
         Expect()
             .dword(kPopup | kCaption | kSysMenu | kModal | kSetFont)
             .byte(2)
             .rect(250, 175, 170, 96)
             .str("")
             .str("")
             .str("<name>")
             .word(8)
             .str("MS Sans Serif")
             .rect(31, 45, 40, 14)
             .word(0xFFFF)
             .dword(kChild | kVisible | kGroup)
             .byte(0x82)
             .str("Pass:")
             .byte(0)
             .rect(71, 45, 80, 14)
             .word(107)
             .dword(kChild | kVisible | 0x20 | kBorder | kTabStop)
             .byte(0x81)
             .str("")
             .byte(0)
             .b},
        {"no STYLE: the default style; FONT alone adds DS_SETFONT; braces; NOT clears a default",
         "5 DIALOG 0, 0, 10, 20 FONT 10, \"Helv\" {\n"
         "  PUSHBUTTON \"Go\", 1, 2, 3, 4, 5, NOT WS_VISIBLE | WS_GROUP\n"
         "}\n",
         Expect()
             .dword(kPopup | kBorder | kSysMenu | kSetFont)
             .byte(1)
             .rect(0, 0, 10, 20)
             .str("")
             .str("")
             .str("")
             .word(10)
             .str("Helv")
             .rect(2, 3, 4, 5)
             .word(1)
             .dword(kChild | kTabStop | kGroup)
             .byte(0x80)
             .str("Go")
             .byte(0)
             .b},
        {"no FONT: no font fields; menu by number, class name, a named control class, an "
         "icon by number and an empty dialog body",
         "#define IDM 3\n"
         "9 DIALOG -1, 0x10, 1, 1\nSTYLE WS_POPUP\nMENU IDM\nCLASS \"MyClass\"\n"
         "BEGIN\n"
         "  CONTROL 12, 4, \"Custom\", 0x1234, 1, 2, 3, 4\n"
         "  ICON 100, 108, 3, 3\n"
         "END\n",
         Expect()
             .dword(kPopup)
             .byte(2)
             .rect(0xFFFF, 16, 1, 1)
             .byte(0xFF)
             .word(3)
             .str("MyClass")
             .str("")
             .rect(1, 2, 3, 4)
             .word(4)
             .dword(kChild | kVisible | 0x1234)
             .str("Custom")
             .byte(0xFF)
             .word(12)
             .byte(0)
             .rect(3, 3, 0, 0)
             .word(108)
             .dword(kChild | kVisible | 0x3)
             .byte(0x82)
             .byte(0xFF)
             .word(100)
             .byte(0)
             .b},
        {"no controls at all", "DLG DIALOG 1,2,3,4 STYLE 0 BEGIN END",
         Expect().dword(0).byte(0).rect(1, 2, 3, 4).str("").str("").str("").b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rc::Result<rc::Script> r = Compile(c.script);
        ASSERT_TRUE(r.ok()) << r.error;
        ASSERT_EQ(r.value.resources.size(), 1u);
        const rc::Resource& res = r.value.resources[0];
        EXPECT_EQ(res.type, ResourceType::Dialog);
        // Compared as hex text, which makes the differing byte visible in the failure message.
        EXPECT_EQ(Hex(res.data), Hex(c.expected));
    }
}

TEST(RcDialog, ShortFormsGetTheirClassAndDefaultStyles) {
    // columns: statement, class byte, style, text
    struct Case {
        const char* statement;
        uint8_t classCode;
        uint32_t style;
        const char* text;
    };
    // The style column leaves out WS_CHILD and WS_VISIBLE, which the test adds. Writing a style
    // adds to a statement's defaults: EDITTEXT with ES_PASSWORD | NOT WS_BORDER keeps its tab
    // stop, loses the border and gains 0x20. The generic control statement has no tab stop by
    // default, so the last row expects 0x3 alone; it also shows that keywords may be lower case
    // and the class unquoted.
    const Case cases[] = {
        {"LTEXT \"a\", 9, 1, 2, 3, 4", 0x82, kGroup | 0x0, "a"},
        {"CTEXT \"a\", 9, 1, 2, 3, 4", 0x82, kGroup | 0x1, "a"},
        {"RTEXT \"a\", 9, 1, 2, 3, 4", 0x82, kGroup | 0x2, "a"},
        {"ICON VELL, 9, 1, 2, 3, 4", 0x82, 0x3, "VELL"},
        {"EDITTEXT 9, 1, 2, 3, 4", 0x81, kBorder | kTabStop, ""},
        {"PUSHBUTTON \"a\", 9, 1, 2, 3, 4", 0x80, kTabStop | 0x0, "a"},
        {"DEFPUSHBUTTON \"a\", 9, 1, 2, 3, 4", 0x80, kTabStop | 0x1, "a"},
        {"CHECKBOX \"a\", 9, 1, 2, 3, 4", 0x80, kTabStop | 0x2, "a"},
        {"AUTOCHECKBOX \"a\", 9, 1, 2, 3, 4", 0x80, kTabStop | 0x3, "a"},
        {"GROUPBOX \"a\", 9, 1, 2, 3, 4", 0x80, 0x7, "a"},
        {"EDITTEXT 9, 1, 2, 3, 4, ES_PASSWORD | NOT WS_BORDER", 0x81, kTabStop | 0x20, ""},
        {"control \"a\", 9, BUTTON, BS_AUTOCHECKBOX, 1, 2, 3, 4", 0x80, 0x3, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        // STYLE 0 leaves out the font fields, so the header is a fixed 16 bytes: 4 for the style,
        // 1 for the count, 8 for the rectangle and 3 empty texts. The rows share id 9 and the
        // rectangle 1, 2, 3, 4, so one expected layout serves them.
        std::string script = std::string("1 DIALOG 0,0,9,9 STYLE 0 BEGIN ") + c.statement + " END";
        rc::Result<rc::Script> r = Compile(script);
        ASSERT_TRUE(r.ok()) << r.error;
        Bytes expected = Expect()
                             .dword(0)
                             .byte(1)
                             .rect(0, 0, 9, 9)
                             .str("")
                             .str("")
                             .str("")
                             .rect(1, 2, 3, 4)
                             .word(9)
                             .dword(kChild | kVisible | c.style)
                             .byte(c.classCode)
                             .str(c.text)
                             .byte(0)
                             .b;
        EXPECT_EQ(Hex(r.value.resources[0].data), Hex(expected));
    }
}

TEST(RcStrings, EscapesAndQuotesDecodeToTheirBytes) {
    // columns: literal as written in the script, bytes it stands for
    struct Case {
        const char* literal;
        std::string bytes;
    };
    // Raw literals keep the backslashes for the compiler under test to decode. The row with a zero
    // byte gives its length, since a plain C string would end at the zero. In "\0101" the escape
    // takes 010, which is 8 or \b, and leaves the 1 as an ordinary character. The last row puts a
    // byte above 127 in the script directly and expects it unchanged.
    const Case cases[] = {
        {R"("line\nfeed")", "line\nfeed"},
        {R"("tab\there")", "tab\there"},
        {R"("back\\slash")", "back\\slash"},
        {R"("say \"hi\"")", "say \"hi\""},
        {R"("say ""hi""")", "say \"hi\""},
        {R"("\101\0B")", std::string("A\0B", 3)},
        {R"("\0101")", "\b1"},  // at most three octal digits
        {R"("\x41\xff")", "A\xff"},
        {R"("")", ""},
        {"\"caf\xe9\"", "caf\xe9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.literal);
        rc::Result<rc::Script> r =
            Compile(std::string("STRINGTABLE BEGIN 1000, ") + c.literal + " END");
        ASSERT_TRUE(r.ok()) << r.error;
        const rc::Resource* s = Find(r.value, ResourceType::String, "", 1000);
        ASSERT_NE(s, nullptr);
        // Built from the whole range, so embedded zeros count and a stray terminator or length
        // byte in the stored data would fail.
        EXPECT_EQ(std::string(s->data.begin(), s->data.end()), c.bytes);
    }
}

TEST(RcStrings, EveryByteValueRoundTripsInEveryForm) {
    // Each byte as \x, as octal, and (where a string may hold it) as itself, between other
    // characters that an escape could swallow.
    for (int v = 0; v < 256; ++v) {
        SCOPED_TRACE(v);
        char hex[8], octal[8];
        // Both escapes have their full width, two hex or three octal digits, so the character that
        // follows must not be drawn into them.
        std::snprintf(hex, sizeof hex, "\\x%02x", v);
        std::snprintf(octal, sizeof octal, "\\%03o", v);
        std::vector<std::string> forms = {hex, octal};
        // As themselves, these three would end the string, start an escape or break the line. The
        // other bytes may stand in a string raw, zero included, because the script is passed with
        // its length.
        if (v != '"' && v != '\\' && v != '\n')
            forms.push_back(std::string(1, char(v)));
        for (const std::string& form : forms) {
            // The 7 after the escape is both a hex and an octal digit. For v = 0x41 the script
            // holds \x417f, which must give 'A' followed by "7f".
            rc::Result<rc::Script> r = Compile("STRINGTABLE BEGIN 1, \"7" + form + "7f\" END");
            ASSERT_TRUE(r.ok()) << r.error;
            const rc::Resource* s = Find(r.value, ResourceType::String, "", 1);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(std::string(s->data.begin(), s->data.end()),
                      std::string("7") + char(v) + "7f")
                << form;
        }
    }
}

TEST(RcStrings, TableEntriesKeepTheirNumbersWithOrWithoutCommas) {
    // The second entry's number is an expression, 1000 + 7, and its comma is missing. 0xFFFF is
    // the highest number 16 bits can hold. The second table, in lower case, adds to the same list
    // of resources.
    rc::Result<rc::Script> r = Compile(
        "#define FIRST 1000\n"
        "STRINGTABLE DISCARDABLE\n{\n FIRST, \"one\"\n FIRST + 7 \"eight\" /* no comma */\n"
        " 0xFFFF, \"last\"\n}\n"
        "stringtable begin 2, \"two\" end\n");
    ASSERT_TRUE(r.ok()) << r.error;
    struct Want {
        uint16_t id;
        const char* text;
    };
    const Want wants[] = {{1000, "one"}, {1007, "eight"}, {0xFFFF, "last"}, {2, "two"}};
    // Two tables of three entries and one give four separate resources, one for each string.
    ASSERT_EQ(r.value.resources.size(), 4u);
    for (const Want& w : wants) {
        const rc::Resource* s = Find(r.value, ResourceType::String, "", w.id);
        ASSERT_NE(s, nullptr) << w.id;
        EXPECT_EQ(std::string(s->data.begin(), s->data.end()), w.text);
    }
}

// Gives a test a directory of its own to hold the files its script names, with an "art" folder for
// paths that have a directory part.
class RcFiles : public ::testing::Test {
  protected:
    // The process id and the test's name go into the path, so tests running side by side in
    // different processes do not touch each other's files.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("rc_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_ / "art");
    }
    // Runs after a fatal assertion too, so a failed test also cleans up.
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Binary mode keeps line ends as given. The folder must exist already, because opening a file
    // for writing does not create it.
    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
    std::filesystem::path dir_;
};

TEST_F(RcFiles, FilesLandUnderTheirUpperCasedNamesAndAreListedForTheBuild) {
    // Lengths are given because the contents hold zero bytes. These six bytes are only the
    // beginning of a bitmap, yet the script must compile: the compiler is expected to check the
    // signature and copy the rest as it is.
    const std::string bmp = std::string("BM\x01\x02\0\xff", 6);
    const std::string ico = std::string("\0\0\1\0\1\0", 6);
    const std::string blob = std::string("any\0bytes\r\n", 11);
    Write("art/gators.bmp", bmp);
    Write("vell.ico", ico);
    Write("help file.hlp", blob);
    // Covers a backslash and a slash as separators, quoted and bare names, a memory option that is
    // skipped, and a file name with a space, which needs its quotes. The resource called 4 is
    // stored by number with an empty name.
    rc::Result<rc::Script> r = Compile(
        "The_Gators BITMAP art\\gators.bmp\n"
        "\"quoted\" BITMAP MOVEABLE \"art/gators.bmp\"\n"
        "4 BITMAP art/gators.bmp\n"
        "Vell ICON vell.ico\n"
        "control.hlp RCDATA \"help file.hlp\"\n",
        dir_.string());
    ASSERT_TRUE(r.ok()) << r.error;
    // columns: type, name, id, contents
    struct Want {
        ResourceType type;
        const char* name;
        uint16_t id;
        // A reference to one of the strings above, which must therefore outlive the table.
        const std::string& bytes;
    };
    const Want wants[] = {
        {ResourceType::Bitmap, "THE_GATORS", 0, bmp},
        {ResourceType::Bitmap, "QUOTED", 0, bmp},
        {ResourceType::Bitmap, "", 4, bmp},
        {ResourceType::Icon, "VELL", 0, ico},
        {ResourceType::RcData, "CONTROL.HLP", 0, blob},
    };
    ASSERT_EQ(r.value.resources.size(), std::size(wants));
    for (const Want& w : wants) {
        SCOPED_TRACE(w.name);
        const rc::Resource* res = Find(r.value, w.type, w.name, w.id);
        ASSERT_NE(res, nullptr);
        EXPECT_EQ(std::string(res->data.begin(), res->data.end()), w.bytes);
    }
    // One entry for each of the five statements, in script order, so gators.bmp is listed three
    // times and the help file comes last, at index 4.
    ASSERT_EQ(r.value.filesRead.size(), 5u);
    EXPECT_EQ(std::filesystem::path(r.value.filesRead[4]).filename(), "help file.hlp");
    for (const std::string& f : r.value.filesRead) {
        EXPECT_TRUE(std::filesystem::exists(f)) << f;
    }
}

TEST_F(RcFiles, AHeaderSharedWithTheCodeGivesItsNumbersToTheScript) {
    std::filesystem::create_directories(dir_ / "include");
    Write("include/ids.h", "// numbers the C++ code uses too\n#pragma once\n#define IDC_A 100\n");
    Write("resource.h",
          "#pragma once\n#include \"include/ids.h\"\n#define DLG_MAIN 2000\n"
          "#define IDC_B (IDC_A + 1)\n");
    // IDC_B is worked out across two headers as 100 + 1. <windows.h> does not exist in the
    // directory, yet the script must compile, so an include in angle brackets is not read and does
    // not appear in filesRead.
    rc::Result<rc::Script> r = Compile(
        "#include \"resource.h\"\n#include <windows.h>\n"
        "DLG_MAIN DIALOG 0, 0, 10, 10\nBEGIN\n"
        " CONTROL \"a\", IDC_A, \"static\", 0, 1, 1, 1, 1\n"
        " CONTROL \"b\", IDC_B, \"static\", 0, 1, 1, 1, 1\nEND\n",
        dir_.string());
    ASSERT_TRUE(r.ok()) << r.error;
    const rc::Resource* dialog = Find(r.value, ResourceType::Dialog, "", 2000);
    ASSERT_NE(dialog, nullptr);
    std::optional<platform::DialogTemplate> parsed =
        platform::ParseDialogTemplate(dialog->data.data(), dialog->data.size());
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->items.size(), 2u);
    EXPECT_EQ(parsed->items[0].id, 100);
    EXPECT_EQ(parsed->items[1].id, 101);
    // Both headers are named for the build, so a change to either rebuilds the resources.
    ASSERT_EQ(r.value.filesRead.size(), 2u);
    EXPECT_EQ(std::filesystem::path(r.value.filesRead[0]).filename(), "resource.h");
    EXPECT_EQ(std::filesystem::path(r.value.filesRead[1]).filename(), "ids.h");
}

TEST_F(RcFiles, ErrorsNameTheFileAndLine) {
    Write("resource.h", "#pragma once\n#define A 1\nA BITMAP ok.bmp\n");
    // Includes itself, so only a limit on the depth can end it.
    Write("self.h", "#include \"self.h\"\n");
    Write("ok.bmp", "BM");
    Write("notbmp.bmp", "PNG");
    Write("notico.ico", "BMxxxx");
    // columns: script, expected "t.rc:line: message" (a prefix of the whole message)
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"\n\nA BITMAP missing.bmp\n", "t.rc:3: cannot read 'missing.bmp'"},
        {"A BITMAP notbmp.bmp", "t.rc:1: 'notbmp.bmp' is not a BMP file"},
        {"A ICON notico.ico", "t.rc:1: 'notico.ico' is not an ICO file"},
        {"A BITMAP ok.bmp\n\na bitmap ok.bmp", "t.rc:3: duplicate resource A"},
        {"1 DIALOG 0,0,1,1 BEGIN END\n1 DIALOG 0,0,1,1 BEGIN END", "t.rc:2: duplicate resource 1"},
        {"STRINGTABLE { 5 \"a\"\n 5 \"b\" }", "t.rc:2: duplicate string 5"},
        {"1 DIALOG 0,0,1,1\nSTYLE WS_POPUP | WS_BOGUS\nBEGIN END",
         "t.rc:2: unknown constant 'WS_BOGUS'"},
        {"1 DIALOG 0,0,1,1\nBEGIN\n LTEXT \"a\" 1, 1, 1, 1, 1\nEND", "t.rc:3: expected ','"},
        {"1 DIALOG 0,0,1,1\nBEGIN\n BUTTON \"a\", 1, 1, 1, 1, 1\nEND",
         "t.rc:3: unknown control 'BUTTON'"},
        {"1 DIALOG 0,0,1,1\nBEGIN\n LTEXT \"a\", 1, 1, 1, 1, 1\n", "t.rc:4: missing END of DIALOG"},
        {"1 MENU x.mnu", "t.rc:1: unknown resource type 'MENU'"},
        {"\n1 DIALOG 0, 0, 1\n\nBEGIN END", "t.rc:2: expected ',', found 'BEGIN'"},
        {"STRINGTABLE BEGIN\n 1, \"open\n END", "t.rc:2: unterminated string"},
        {"STRINGTABLE BEGIN 1, \"\\q\" END", "t.rc:1: unknown escape '\\q'"},
        {"/* never\nclosed", "t.rc:1: unterminated comment"},
        {"#define\n", "t.rc:1: expected a name after #define"},
        {"#define X\n", "t.rc:1: #define X needs a value"},
        {"#define X 1\n#define X 2\n", "t.rc:2: 'X' redefined"},
        {"#if 1\n", "t.rc:1: unknown directive '#if'"},
        {"1 DIALOG 0, 70000, 1, 1 BEGIN END", "t.rc:1: y out of range: 70000"},
        {"1 DIALOG 0,0,1,1 STYLE DS_SETFONT BEGIN END",
         "t.rc:1: DS_SETFONT without a FONT statement"},
        {"STRINGTABLE BEGIN 1 12x END", "t.rc:1: malformed number '12x'"},
        {"1 DIALOG 0,0,1,1 BEGIN CONTROL \"a\\0b\", 1, \"static\", 0, 1,1,1,1 END",
         "t.rc:1: a control's text must not hold a zero byte"},
        {"1 BITMAP", "t.rc:1: expected a file name, found the end of the file"},
        {", BITMAP ok.bmp", "t.rc:1: expected a resource name or number"},
        {"\n#include \"missing.h\"", "t.rc:2: cannot read 'missing.h'"},
        // A device would never end; only regular files are read.
        {"A BITMAP /dev/zero", "t.rc:1: cannot read '/dev/zero'"},
        {"#include \"/dev/zero\"", "t.rc:1: cannot read '/dev/zero'"},
        {"#include \"resource.h\"", "resource.h:3: a header included by a resource script"},
        {"#include \"self.h\"", "self.h:1: #include nested too deeply"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        rc::Result<rc::Script> r = Compile(c.script, dir_.string());
        ASSERT_FALSE(r.ok());
        // Only the beginning is compared, so a message may go on with more detail. An error
        // shorter than the expected text still fails.
        EXPECT_EQ(r.error.substr(0, std::strlen(c.message)), c.message) << r.error;
    }
}

TEST(RcExpressions, NestingHasALimitWithTheLineAndNoCrash) {
    // 256 levels compile; deeper ones (30,000 once overflowed the stack) are an error.
    auto nested = [](int depth, const char* op) {
        std::string e;
        for (int i = 0; i < depth; ++i)
            e += op;
        e += "1";
        if (std::string(op) == "(")
            e += std::string(size_t(depth), ')');
        return "\n#define X " + e + "\n";
    };
    // Signs and complements nest without any closing character, so they have to count towards the
    // limit just as parentheses do.
    for (const char* op : {"(", "-", "~"}) {
        SCOPED_TRACE(op);
        // 255 and 257 lie on either side of the limit. The much larger depths make sure that the
        // compiler stops at the limit and does not first descend through the whole expression.
        EXPECT_TRUE(Compile(nested(255, op)).ok()) << Compile(nested(255, op)).error;
        for (int depth : {257, 30000, 200000}) {
            rc::Result<rc::Script> r = Compile(nested(depth, op));
            EXPECT_EQ(r.error, "t.rc:2: expression nested more than 256 deep");
        }
    }
}

TEST(RcStrings, AStringOfMoreThan255BytesIsRefused) {
    // 255 is the largest length that fits in one byte. The refused string stands on the script's
    // second line, and the message must say so.
    std::string ok(255, 'x'), tooLong(256, 'x');
    EXPECT_TRUE(Compile("STRINGTABLE { 1, \"" + ok + "\" }").ok());
    rc::Result<rc::Script> r = Compile("STRINGTABLE {\n 1, \"" + tooLong + "\" }");
    EXPECT_EQ(r.error, "t.rc:2: string 1 is longer than 255");
}

TEST(RcModuleDefinition, ReadsNameDescriptionAndExportsAndIgnoresLayout) {
    // A semicolon starts a comment, but the colon inside the quoted description is kept. Words
    // after the module's name, the memory and size statements, and the ordinals and NODATA after
    // an export must be accepted without reaching the result.
    rc::Result<rc::ModuleDefinition> r = rc::ParseModuleDefinition(
        "; comment line\n"
        "NAME VELL WINDOWAPI\n"
        "DESCRIPTION 'SCRNSAVE :Fendash'  ; trailing comment\n"
        "EXETYPE WINDOWS\nSTUB 'WINSTUB.EXE'\nCODE MOVEABLE DISCARDABLE\n"
        "DATA MOVEABLE MULTIPLE\nHEAPSIZE 1024\nSTACKSIZE 5120\n"
        "EXPORTS\n"
        "    SCREENSAVERPROC @1\n"
        "\tDLGCHANGEPASSWORD\t@2 NODATA\n"
        "    HELPMESSAGEFILTERHOOKFUNCTION\n",
        "f.def");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.value.name, "VELL");
    EXPECT_EQ(r.value.description, "SCRNSAVE :Fendash");
    // The names keep the order of the definition, whether indented by spaces or a tab and whether
    // or not they have an ordinal.
    EXPECT_EQ(r.value.exports, (std::vector<std::string>{"SCREENSAVERPROC", "DLGCHANGEPASSWORD",
                                                         "HELPMESSAGEFILTERHOOKFUNCTION"}));
}

TEST(RcModuleDefinition, ErrorsNameTheFileAndLine) {
    // columns: definition, expected message
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"NAME A\nSEGMENTS x\n", "f.def:2: unknown statement 'SEGMENTS'"},
        {"NAME A\nDESCRIPTION 'open\n", "f.def:2: unterminated quoted text"},
        {"DESCRIPTION bare\n", "f.def:1: DESCRIPTION needs one quoted text"},
        {"EXPORTS\n A\n B @x\n", "f.def:3: malformed ordinal '@x'"},
        {"EXPORTS\n A\n A\n", "f.def:3: duplicate export A"},
        {"NAME\n", "f.def:1: NAME needs the module's name"},
        {"HEAPSIZE lots\n", "f.def:1: HEAPSIZE needs a number"},
        {"NAME A\nFOO\n", "f.def:2: unknown statement 'FOO'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Compared whole, unlike the script errors above, so any change to the wording has to be
        // made here too.
        EXPECT_EQ(rc::ParseModuleDefinition(c.text, "f.def").error, c.message);
    }
}

// The fixture module, compiled by the build through fendash_add_resources and linked in.
TEST(RcBuild, CompiledModuleHoldsEveryResourceWithItsName) {
    const platform::ResourceModule& m = SampleResources();
    EXPECT_STREQ(m.moduleName, "SAMPLE");
    EXPECT_STREQ(m.description, "SCRNSAVE :Sample");
    // Fatal, because the next two lines index the list. The order is checked as well.
    ASSERT_EQ(m.exportCount, 2u);
    EXPECT_STREQ(m.exports[0], "FIRSTPROC");
    EXPECT_STREQ(m.exports[1], "SECONDPROC");

    // Reads the fixture from the source tree. A file that cannot be opened gives an empty string,
    // while a resource that is not found gives "<missing>", so two absences cannot pass as a
    // match.
    auto fileBytes = [](const char* name) {
        std::ifstream in(std::string(FENDASH_SOURCE_DIR) + "/tests/tools/fixture/" + name,
                         std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // A null name asks for an unnamed entry with the given id; otherwise the id is ignored. The
    // name is tested before strcmp because numbered entries have a null one. The type must match
    // too, as an icon and a string both have the number 7.
    auto find = [&](ResourceType type, const char* name, uint16_t id) -> std::string {
        for (size_t i = 0; i < m.entryCount; ++i) {
            const platform::ResourceEntry& e = m.entries[i];
            bool match =
                name ? (e.name && std::strcmp(e.name, name) == 0) : (!e.name && e.id == id);
            if (e.type == type && match) {
                return std::string(reinterpret_cast<const char*>(e.data), e.size);
            }
        }
        return "<missing>";
    };
    // A bitmap, an icon, a raw file, the strings 5 to 8 and dialog 300. An entry beyond these
    // fails here even though no later line looks for it.
    ASSERT_EQ(m.entryCount, 8u);
    EXPECT_EQ(find(ResourceType::Bitmap, "TINY_BITMAP", 0), fileBytes("tiny.bmp"));
    EXPECT_EQ(find(ResourceType::Icon, nullptr, 7), fileBytes("tiny.ico"));
    EXPECT_EQ(find(ResourceType::RcData, "BLOB.BIN", 0), fileBytes("blob.bin"));
    EXPECT_EQ(find(ResourceType::String, nullptr, 5), "five");
    // An array and not a pointer, so that sizeof gives the full length past the embedded zero; 1
    // is taken off for the terminator.
    static const char kSix[] = "tab\there, zero\0 and \"quoted\" AA?";
    EXPECT_EQ(find(ResourceType::String, nullptr, 6), std::string(kSix, sizeof kSix - 1));
    std::string everyByte;
    // Stops at 254 because 256 bytes would exceed the limit for one string. Byte 255 is left to
    // string 8.
    for (int v = 0; v < 255; ++v)
        everyByte += char(v);
    EXPECT_EQ(find(ResourceType::String, nullptr, 7), everyByte);
    EXPECT_EQ(find(ResourceType::String, nullptr, 8), "\xff");
    // And as the program reads them.
    platform::ScopedContext context;
    HINSTANCE instance = platform::LoadModule(m);
    char buffer[256];
    // 255 bytes and the terminator fill the buffer exactly, so a loader that cut one byte too
    // early would show.
    EXPECT_EQ(LoadString(instance, 7, buffer, sizeof buffer), 255);
    // Compared by length: the string's first byte is zero, so a C string comparison would end at
    // once.
    EXPECT_EQ(std::string(buffer, 255), everyByte);
    EXPECT_EQ(LoadString(instance, 8, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "\xff");
    std::string dialog = find(ResourceType::Dialog, nullptr, 300);
    // Checked first because substr throws when its start lies past the end.
    ASSERT_GT(dialog.size(), 20u);
    // The style, count and rectangle take 4 + 1 + 8 = 13 bytes. From there come two zeros for no
    // menu and no class, then the seven characters of the caption's beginning, up to an escaped
    // quote.
    EXPECT_EQ(dialog.substr(13, 9), std::string("\0\0About \"", 9));
}

TEST(RcTool, RejectsABadScriptWithFileLineAndNonzeroExit) {
    if (std::string(FENDASH_RC_TOOL).empty())
        GTEST_SKIP() << "a cross build's resource compiler runs on the build machine, not here";
    auto dir =
        std::filesystem::temp_directory_path() / ("rc_tool_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The temporary stream is closed at the end of the statement, so the script is on disk before
    // the tool starts.
    std::ofstream(dir / "bad.rc") << "// first\n1 DIALOG 0, 0, 1\nBEGIN END\n";
    std::string out = (dir / "out.cpp").string();
    // popen reads only standard output, so the error stream is joined to it to catch the message.
    std::string command = std::string(FENDASH_RC_TOOL) + " --symbol X --out " + out + " " +
                          (dir / "bad.rc").string() + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buf[256];
    // Reads until the tool closes its end; only then can pclose collect the exit status.
    while (std::fgets(buf, sizeof buf, pipe)) {
        text += buf;
    }
    int status = pclose(pipe);
    EXPECT_NE(status, 0);
    // The tool must name the script by the path it was given. The line is 2, that of the
    // unfinished DIALOG statement, not 3, where BEGIN stands.
    EXPECT_NE(text.find((dir / "bad.rc").string() + ":2: expected ',', found 'BEGIN'"),
              std::string::npos)
        << text;
    // A failed run must leave no output, or a build could take it for a finished one.
    EXPECT_FALSE(std::filesystem::exists(out));

    // The same tool succeeds on a good script and writes the source and its depfile.
    std::ofstream(dir / "good.rc") << "STRINGTABLE { 1, \"x\" }\n";
    std::string good = std::string(FENDASH_RC_TOOL) + " --symbol X --out " + out + " --depfile " +
                       (dir / "out.d").string() + " " + (dir / "good.rc").string();
    EXPECT_EQ(std::system(good.c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(out));
    std::ifstream dep(dir / "out.d");
    std::string depText(std::istreambuf_iterator<char>(dep), {});
    // Searching backwards from position 0 can match only at the start, so this is a "begins with"
    // test. The expected form is a make rule: the output, a colon, then the script it depends on.
    EXPECT_EQ(depText.rfind(out + ": " + (dir / "good.rc").string(), 0), 0u) << depText;
    std::filesystem::remove_all(dir);
}

}  // namespace
