// The BDF reader, text measuring, and the three shipped fonts: their metrics, their glyphs and
// the fixed text offsets of the race captions and the standings board that they must fit.
// Also writes a sheet of each font's characters at 1x and 3x into the test output folder, to
// be looked at.
#include "platform/gdi/font.h"
#include "platform/formats/png.h"

#include <cstdio>
#include <algorithm>
#include <fstream>
#include <iomanip>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::BitmapFont;
using platform::FontId;
using platform::Glyph;

// A two-glyph font: 'A' (a 3 x 2 box on the baseline) and '_' (below it), cell 4 + 2.
constexpr const char* kSmallFont =
    "STARTFONT 2.1\n"
    "FONT test\n"
    "COMMENT a comment line\n"
    "FONTBOUNDINGBOX 4 6 0 -2\n"
    "STARTPROPERTIES 2\n"
    "FONT_ASCENT 4\n"
    "FONT_DESCENT 2\n"
    "ENDPROPERTIES\n"
    "CHARS 3\n"
    "STARTCHAR A\n"
    "ENCODING 65\n"
    "SWIDTH 500 0\n"
    "DWIDTH 4 0\n"
    "BBX 3 2 1 0\n"
    "BITMAP\n"
    "A0\n"
    "40\n"
    "ENDCHAR\n"
    "STARTCHAR underscore\n"
    "ENCODING 95\n"
    "DWIDTH 5 0\n"
    "BBX 5 1 0 -2\n"
    "BITMAP\n"
    "F8\n"
    "ENDCHAR\n"
    "STARTCHAR unencoded\n"
    "ENCODING -1 300\n"
    "DWIDTH 9 0\n"
    "BBX 1 1 0 0\n"
    "BITMAP\n"
    "80\n"
    "ENDCHAR\n"
    "ENDFONT\n";

std::string ReplaceOnce(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

TEST(FontParse, ReadsMetricsGlyphBoxesAndBits) {
    std::string error;
    std::optional<BitmapFont> font = BitmapFont::ParseBdf(kSmallFont, &error);
    ASSERT_TRUE(font) << error;
    EXPECT_EQ(font->ascent(), 4);
    EXPECT_EQ(font->descent(), 2);
    EXPECT_EQ(font->height(), 6);

    ASSERT_TRUE(font->HasGlyph('A'));
    const Glyph& a = font->glyph('A');
    EXPECT_EQ(a.advance, 4);
    EXPECT_EQ(a.width, 3);
    EXPECT_EQ(a.height, 2);
    EXPECT_EQ(a.offsetX, 1);
    EXPECT_EQ(a.offsetY, 0);
    // 0xA0 = 101..., 0x40 = 010...: only the box's own three columns are kept.
    EXPECT_EQ(a.bits, (std::vector<uint8_t>{1, 0, 1, 0, 1, 0}));

    const Glyph& line = font->glyph('_');
    EXPECT_EQ(line.advance, 5);
    EXPECT_EQ(line.offsetY, -2);
    EXPECT_EQ(line.bits, (std::vector<uint8_t>(5, 1)));

    // The unencoded glyph is kept out, and nothing took code 300 mod 256 or its advance.
    EXPECT_FALSE(font->HasGlyph(300 % 256));
    EXPECT_EQ(font->TextWidth("A_A", 3), 13);
}

TEST(FontParse, CrLfLineEndingsReadTheSame) {
    std::string crlf;
    for (char c : std::string(kSmallFont)) {
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    std::string error;
    std::optional<BitmapFont> font = BitmapFont::ParseBdf(crlf, &error);
    ASSERT_TRUE(font) << error;
    EXPECT_EQ(font->glyph('A').bits, (std::vector<uint8_t>{1, 0, 1, 0, 1, 0}));
}

TEST(FontParse, MissingCharactersGetTheDefaultGlyph) {
    // Without DEFAULT_CHAR: a hollow box as wide as the widest glyph, inside the cell.
    std::optional<BitmapFont> plain = BitmapFont::ParseBdf(kSmallFont, nullptr);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->HasGlyph('Z'));
    const Glyph& box = plain->glyph('Z');
    EXPECT_EQ(box.advance, 5);
    EXPECT_EQ(&plain->glyph('Z'), &plain->glyph(0xFF));
    ASSERT_EQ(box.bits.size(), static_cast<size_t>(box.width * box.height));
    EXPECT_LE(box.offsetY + box.height, plain->ascent());
    EXPECT_EQ(box.bits.front(), 1);
    EXPECT_EQ(box.bits.back(), 1);
    EXPECT_EQ(plain->TextWidth("AZ", 2), 9);

    // With DEFAULT_CHAR naming a glyph of the font: that glyph.
    std::string withDefault =
        ReplaceOnce(kSmallFont, "STARTPROPERTIES 2\n", "STARTPROPERTIES 3\nDEFAULT_CHAR 95\n");
    std::optional<BitmapFont> font = BitmapFont::ParseBdf(withDefault, nullptr);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->glyph('Z').bits, font->glyph('_').bits);
    EXPECT_EQ(font->glyph(0).advance, 5);
}

TEST(FontParse, CellFromTheBoundingBoxWhenPropertiesAreMissing) {
    std::string text = ReplaceOnce(kSmallFont, "FONT_ASCENT 4\nFONT_DESCENT 2\n", "");
    text = ReplaceOnce(text, "FONTBOUNDINGBOX 4 6 0 -2", "FONTBOUNDINGBOX 4 7 0 -3");
    std::string error;
    std::optional<BitmapFont> font = BitmapFont::ParseBdf(text, &error);
    ASSERT_TRUE(font) << error;
    EXPECT_EQ(font->ascent(), 4);
    EXPECT_EQ(font->descent(), 3);
}

TEST(FontParse, BadFilesNameTheLineAndTheFault) {
    struct Case {
        const char* from;  // a piece of kSmallFont ...
        const char* to;    // ... replaced by this
        const char* error;
    };
    static const Case kCases[] = {
        {"STARTFONT 2.1\n", "STARTFONTS 2.1\n", "line 1: the file does not start with STARTFONT"},
        {"ENDFONT\n", "", "line 32: ENDFONT is missing"},
        {"A0\n40\n", "A0\n40\n80\n", "line 18: ENDCHAR expected after 2 bitmap rows"},
        {"A0\n40\n", "A0\n", "line 17: the bitmap ends after 1 of 2 rows"},
        {"A0\n40\n", "A0\nG0\n", "line 17: a bitmap row holds a character that is not a hex digit"},
        {"A0\n40\n", "A0\n4\n", "line 17: a bitmap row of 3 pixels needs 2 hex digits"},
        {"A0\n40\n", "A0\n4000\n", "line 17: a bitmap row of 3 pixels needs 2 hex digits"},
        {"CHARS 3\n", "CHARS 4\n", "line 33: CHARS says 4 but 3 characters follow"},
        {"CHARS 3\n", "", "line 9: STARTCHAR before CHARS"},
        {"ENCODING 95\n", "ENCODING 65\n", "line 25: the character 65 is defined twice"},
        {"ENCODING 65\n", "ENCODING A\n", "line 11: ENCODING needs a number"},
        {"DWIDTH 4 0\n", "DWIDTH 4\n", "line 13: DWIDTH needs two numbers"},
        {"DWIDTH 4 0\n", "DWIDTH -4 0\n",
         "line 13: DWIDTH must be a forward advance of at most 256 pixels"},
        {"BBX 3 2 1 0\n", "BBX 3 -2 1 0\n", "line 14: BBX is out of range"},
        {"BBX 3 2 1 0\n", "BBX 3 2 1\n", "line 14: BBX needs four numbers"},
        {"BBX 3 2 1 0\n", "", "line 14: BITMAP before BBX"},
        {"DWIDTH 4 0\n", "", "line 14: BITMAP before DWIDTH"},
        {"ENCODING 65\n", "", "line 14: BITMAP before ENCODING"},
        {"BITMAP\nA0\n40\n", "", "line 15: ENDCHAR before BITMAP"},
        {"BBX 3 2 1 0\nBITMAP\nA0\n40\nENDCHAR\n", "", "line 14: STARTCHAR inside a character"},
        {"FONT_ASCENT 4\n", "FONT_ASCENT four\n", "line 6: FONT_ASCENT needs one number"},
        {"FONT_DESCENT 2\n", "FONT_DESCENT 999\n", "line 7: FONT_DESCENT is out of range"},
        // Without the two properties the cell comes from the box: its sum must not overflow.
        {"FONTBOUNDINGBOX 4 6 0 -2\n", "FONTBOUNDINGBOX 4 2147483647 0 1\n",
         "line 4: FONTBOUNDINGBOX is out of range"},
        {"FONTBOUNDINGBOX 4 6 0 -2\n", "FONTBOUNDINGBOX 4 6 0 -2147483648\n",
         "line 4: FONTBOUNDINGBOX is out of range"},
        {"FONTBOUNDINGBOX 4 6 0 -2\n", "FONTBOUNDINGBOX -1 6 0 -2\n",
         "line 4: FONTBOUNDINGBOX is out of range"},
        {"BBX 3 2 1 0\n", "BBX 3 2 -2147483648 0\n", "line 14: BBX is out of range"},
        {"FONTBOUNDINGBOX 4 6 0 -2\nSTARTPROPERTIES 2\nFONT_ASCENT 4\n", "",
         "line 30: FONT_ASCENT and FONT_DESCENT are missing"},
        {"FONT_ASCENT 4\nFONT_DESCENT 2\n", "FONT_ASCENT 0\nFONT_DESCENT 0\n",
         "line 33: the character cell has no height"},
    };
    for (const Case& c : kCases) {
        std::string error;
        std::string text = ReplaceOnce(kSmallFont, c.from, c.to);
        EXPECT_FALSE(BitmapFont::ParseBdf(text, &error)) << c.error;
        EXPECT_EQ(error, c.error) << "replacing:\n" << c.from;
    }
    // A failure without a place for the message still fails.
    EXPECT_FALSE(BitmapFont::ParseBdf("", nullptr));
    std::string error;
    EXPECT_FALSE(BitmapFont::ParseBdf("", &error));
    EXPECT_EQ(error, "line 1: the file does not start with STARTFONT");
}

// Damaged files, made systematically from the small font: every prefix of it, and every line
// dropped, doubled, or with its numbers replaced by extreme or broken ones. Each either parses
// into consistent glyphs or fails with a message that names a line of the file.
TEST(FontParse, DamagedFilesFailCleanly) {
    const std::string good = kSmallFont;
    std::vector<std::string> lines;
    std::istringstream in(good);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    auto join = [](const std::vector<std::string>& parts) {
        std::string text;
        for (const std::string& part : parts) {
            text += part + "\n";
        }
        return text;
    };
    std::vector<std::string> damaged;
    for (size_t cut = 0; cut < good.size(); ++cut) {
        damaged.push_back(good.substr(0, cut));
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        std::vector<std::string> dropped = lines, doubled = lines;
        dropped.erase(dropped.begin() + static_cast<long>(i));
        doubled.insert(doubled.begin() + static_cast<long>(i), lines[i]);
        damaged.push_back(join(dropped));
        damaged.push_back(join(doubled));
        for (const char* number : {"-1", "-300", "0", "99999", "2147483648", "x", "+", ""}) {
            std::vector<std::string> changed = lines;
            std::istringstream words(lines[i]);
            std::string word, rebuilt;
            while (words >> word) {
                bool numeric = word.find_first_not_of("-0123456789") == std::string::npos;
                rebuilt += (numeric ? std::string(number) : word) + " ";
            }
            changed[i] = rebuilt;
            damaged.push_back(join(changed));
        }
    }
    int failures = 0;
    for (const std::string& text : damaged) {
        std::string error;
        std::optional<BitmapFont> font = BitmapFont::ParseBdf(text, &error);
        if (!font) {
            ++failures;
            int line = 0;
            ASSERT_EQ(std::sscanf(error.c_str(), "line %d: ", &line), 1) << error;
            EXPECT_GE(line, 1) << error;
            EXPECT_LE(line, static_cast<int>(lines.size()) + 1) << error;
            continue;
        }
        for (int c = 0; c < 256; ++c) {
            const Glyph& g = font->glyph(c);
            ASSERT_EQ(g.bits.size(), static_cast<size_t>(g.width) * g.height) << text;
        }
    }
    // Most of the damage must be noticed: a reader that accepts everything would pass above.
    EXPECT_GT(failures, static_cast<int>(damaged.size()) / 2);
}

// A font whose capitals advance by `upper` and small letters by `lower` pixels.
BitmapFont LettersFont(int upper, int lower) {
    std::ostringstream bdf;
    bdf << "STARTFONT 2.1\nFONT_ASCENT 8\nFONT_DESCENT 2\nCHARS 52\n";
    for (int i = 0; i < 52; ++i) {
        int code = i < 26 ? 'A' + i : 'a' + i - 26;
        bdf << "STARTCHAR c\nENCODING " << code << "\nDWIDTH " << (i < 26 ? upper : lower)
            << " 0\nBBX 1 1 0 0\nBITMAP\n80\nENDCHAR\n";
    }
    bdf << "ENDFONT\n";
    std::string error;
    std::optional<BitmapFont> font = BitmapFont::ParseBdf(bdf.str(), &error);
    EXPECT_TRUE(font) << error;
    return font ? *font : BitmapFont();
}

TEST(FontMeasure, AverageCharWidthRoundsTheLetterWidthsToNearest) {
    struct Case {
        int upper, lower, average;  // W = 26 * (upper + lower); average = ((W / 26) + 1) / 2
    };
    static const Case kCases[] = {
        {7, 5, 6},  // W/52 = 6
        {6, 5, 6},  // 5.5 rounds up
        {6, 4, 5},  // 5
        {8, 8, 8},  // a fixed-pitch 8
        {9, 8, 9},  // 8.5 rounds up
        {1, 1, 1},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(LettersFont(c.upper, c.lower).AverageCharWidth(), c.average)
            << c.upper << "/" << c.lower;
    }
}

TEST(FontMeasure, TextWidthCountsExactlyTheGivenCharacters) {
    BitmapFont font = LettersFont(7, 5);
    EXPECT_EQ(font.TextWidth("Aa", 2), 12);
    EXPECT_EQ(font.TextWidth("AaAa", 3), 19);
    EXPECT_EQ(font.TextWidth("Aa", 0), 0);
    EXPECT_EQ(font.TextWidth(nullptr, 0), 0);
    // A NUL inside the count is measured as a character (with the default glyph), not an end.
    const char withNul[] = {'A', '\0', 'a'};
    EXPECT_EQ(font.TextWidth(withNul, 3), 7 + 7 + 5);  // the box is as wide as the widest
}

// --- The shipped fonts ---

struct ShippedFont {
    FontId id;
    const char* file;  // under resources/fonts
    const char* name;
};
const ShippedFont kShipped[] = {
    {FontId::System, "system.bdf", "system"},
    {FontId::Dialog, "dialog.bdf", "dialog"},
    {FontId::DialogBold, "dialogbold.bdf", "dialogbold"},
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const BitmapFont& Shipped(const ShippedFont& f) {
    return platform::GetFont(f.id);
}

// A glyph as rows of '#' and '.' across its whole advance and the font's whole cell.
std::vector<std::string> CellRows(const BitmapFont& font, uint8_t c) {
    const Glyph& g = font.glyph(c);
    std::vector<std::string> rows(font.height(), std::string(g.advance, '.'));
    int top = font.ascent() - g.offsetY - g.height;
    for (int y = 0; y < g.height; ++y) {
        for (int x = 0; x < g.width; ++x) {
            int cy = top + y, cx = g.offsetX + x;
            if (g.bits[static_cast<size_t>(y * g.width + x)] != 0 && cy >= 0 &&
                cy < font.height() && cx >= 0 && cx < g.advance) {
                rows[cy][cx] = '#';
            }
        }
    }
    return rows;
}

// The glyphs drawn in a font's text source (resources/fonts/*.txt): "ascent N", "descent N",
// "bold-from FILE" (every glyph of FILE overprinted one pixel to the right, one wider) and
// "char N" followed by the cell's rows. Other statements do not change the glyphs.
bool ReadDrawnGlyphs(const std::string& path, std::map<int, std::vector<std::string>>* glyphs,
                     int* height) {
    std::istringstream in(ReadFile(path));
    if (in.str().empty()) {
        ADD_FAILURE() << "cannot read " << path;
        return false;
    }
    int ascent = 0, descent = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        if (!(words >> key) || key[0] == '#') {
            continue;
        }
        if (key == "ascent") {
            words >> ascent;
        } else if (key == "descent") {
            words >> descent;
        } else if (key == "bold-from") {
            std::string base;
            words >> base;
            std::map<int, std::vector<std::string>> regular;
            if (!ReadDrawnGlyphs(path.substr(0, path.rfind('/') + 1) + base, &regular, height)) {
                return false;
            }
            ascent = *height;
            descent = 0;
            for (auto& [code, rows] : regular) {
                for (std::string& row : rows) {
                    std::string bold = row + ".";
                    for (size_t x = 0; x < row.size(); ++x) {
                        if (row[x] == '#') {
                            bold[x + 1] = '#';
                        }
                    }
                    row = bold;
                }
                (*glyphs)[code] = rows;
            }
        } else if (key == "char") {
            int code = 0;
            words >> std::setbase(0) >> code;
            std::vector<std::string> rows(ascent + descent);
            for (std::string& row : rows) {
                std::getline(in, row);
            }
            (*glyphs)[code] = rows;
        }
    }
    *height = ascent + descent;
    return true;
}

// The BDF files are generated from the drawn sources; a source edited without regenerating its
// BDF (make_bdf.py) would ship other glyphs than the ones drawn.
TEST(ShippedFonts, FontsMatchTheirDrawnSources) {
    for (const ShippedFont& f : kShipped) {
        std::map<int, std::vector<std::string>> drawn;
        int height = 0;
        ASSERT_TRUE(
            ReadDrawnGlyphs(std::string(FENDASH_SOURCE_DIR) + "/resources/fonts/" + f.name + ".txt",
                            &drawn, &height));
        const BitmapFont& font = Shipped(f);
        EXPECT_EQ(height, font.height()) << f.name;
        for (int c = 0; c < 256; ++c) {
            auto it = drawn.find(c);
            ASSERT_EQ(font.HasGlyph(c), it != drawn.end()) << f.name << " " << c;
            if (it != drawn.end()) {
                EXPECT_EQ(CellRows(font, c), it->second) << f.name << " " << c;
            }
        }
    }
}

TEST(ShippedFonts, FilesInTheTreeParseToTheCompiledInFonts) {
    for (const ShippedFont& f : kShipped) {
        std::string error;
        std::optional<BitmapFont> file = BitmapFont::ParseBdf(
            ReadFile(std::string(FENDASH_SOURCE_DIR) + "/resources/fonts/" + f.file), &error);
        ASSERT_TRUE(file) << f.file << ": " << error;
        const BitmapFont& built = Shipped(f);
        EXPECT_EQ(file->ascent(), built.ascent()) << f.name;
        EXPECT_EQ(file->descent(), built.descent()) << f.name;
        for (int c = 0; c < 256; ++c) {
            EXPECT_EQ(file->HasGlyph(c), built.HasGlyph(c)) << f.name << " " << c;
            EXPECT_EQ(file->glyph(c).bits, built.glyph(c).bits) << f.name << " " << c;
        }
    }
}

TEST(ShippedFonts, Metrics) {
    struct Case {
        FontId id;
        int ascent, descent;
        int minAverage, maxAverage;  // AverageCharWidth, which gives the dialog base unit
        bool fixedPitch;
    };
    static const Case kCases[] = {
        {FontId::System, 11, 3, 8, 8, true},
        {FontId::Dialog, 10, 3, 6, 6, false},
        {FontId::DialogBold, 10, 3, 6, 7, false},
    };
    for (const Case& c : kCases) {
        const BitmapFont& font = platform::GetFont(c.id);
        int id = static_cast<int>(c.id);
        EXPECT_EQ(font.ascent(), c.ascent) << id;
        EXPECT_EQ(font.descent(), c.descent) << id;
        EXPECT_GE(font.AverageCharWidth(), c.minAverage) << id;
        EXPECT_LE(font.AverageCharWidth(), c.maxAverage) << id;
        std::set<int> advances;
        // Every character, the default glyph of those the font lacks included.
        for (int ch = 0; ch < 256; ++ch) {
            advances.insert(font.glyph(ch).advance);
        }
        EXPECT_EQ(advances.size() == 1, c.fixedPitch) << id;
    }
}

// Every printable ASCII character is drawn by the font itself, with ink inside its own cell
// (so that an opaque text cell wipes all of it), and no two characters look the same.
TEST(ShippedFonts, EveryPrintableCharacterHasItsOwnGlyphInsideItsCell) {
    for (const ShippedFont& f : kShipped) {
        const BitmapFont& font = Shipped(f);
        std::set<std::vector<std::string>> seen;
        for (int c = 32; c < 256; ++c) {
            if (c > 126 && !font.HasGlyph(c)) {
                continue;
            }
            EXPECT_TRUE(font.HasGlyph(c)) << f.name << " lacks " << c;
            const Glyph& g = font.glyph(c);
            ASSERT_EQ(g.bits.size(), static_cast<size_t>(g.width * g.height));
            EXPECT_GT(g.advance, 0) << f.name << " " << c;
            if (c == 32 || c == 160) {
                continue;
            }
            EXPECT_GE(g.offsetX, 0) << f.name << " " << c;
            EXPECT_LE(g.offsetX + g.width, g.advance) << f.name << " " << c;
            EXPECT_GE(g.offsetY, -font.descent()) << f.name << " " << c;
            EXPECT_LE(g.offsetY + g.height, font.ascent()) << f.name << " " << c;
            // The glyph as placed in its cell, so that shifted copies count as different.
            std::vector<std::string> cell = CellRows(font, c);
            EXPECT_TRUE(std::any_of(
                cell.begin(), cell.end(),
                [](const std::string& row) { return row.find('#') != std::string::npos; }))
                << f.name << " " << c;
            // The soft hyphen is meant to look like the hyphen.
            if (c != 0xAD) {
                EXPECT_TRUE(seen.insert(cell).second) << f.name << ": " << c << " repeats a glyph";
            }
        }
    }
}

// The race captions and the board place their texts at fixed offsets, whatever the font.
TEST(ShippedFonts, SystemFontFitsTheFixedTextOffsets) {
    const BitmapFont& font = platform::GetFont(FontId::System);
    EXPECT_LE(font.glyph('0').advance, 9);
    EXPECT_LE(font.height(), 14);  // board rows are 14 pixels apart
    struct Case {
        const char* text;
        int count;  // characters drawn
        int room;   // pixels before the next text on the same line
    };
    static const Case kCases[] = {
        {"Race # 12  ", 11, 109},  // the race number, left of the shared caption place
        {"  7", 3, 28},            // a count column of the board, 28 pixels to the next
        {"Num", 3, 36},            // races, up to the rating at +140
        {"ARPA", 4, 50},           // the rating, up to the right column at +190
        {"2.43", 4, 50},
    };
    for (const Case& c : kCases) {
        EXPECT_LE(font.TextWidth(c.text, c.count), c.room) << c.text;
    }
    // The board's digits and blanks line up in columns only if they advance alike.
    for (const char* text : {" 0123456789.#"}) {
        for (const char* p = text; *p != '\0'; ++p) {
            EXPECT_EQ(font.glyph(*p).advance, font.glyph('0').advance) << *p;
        }
    }
}

TEST(ShippedFonts, BoldIsHeavierThanRegular) {
    const BitmapFont& regular = platform::GetFont(FontId::Dialog);
    const BitmapFont& bold = platform::GetFont(FontId::DialogBold);
    for (int c = 33; c < 127; ++c) {
        auto ink = [](const Glyph& g) { return std::count(g.bits.begin(), g.bits.end(), 1); };
        EXPECT_GT(ink(bold.glyph(c)), ink(regular.glyph(c))) << c;
    }
}

// --- Character sheets to look at ---

bool WritePng(const std::string& path, int width, int height, const std::vector<uint32_t>& rgb) {
    const std::vector<uint8_t> png = platform::EncodePng(rgb.data(), width, height);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    return !png.empty() && bool(out.flush());
}

// A picture of text lines drawn with a font, each line's cells painted in the paper colour.
struct Sheet {
    int width, height;
    std::vector<uint32_t> pixels;
    Sheet(int w, int h, uint32_t background)
        : width(w), height(h), pixels(static_cast<size_t>(w) * h, background) {}

    // Draws text with its cell's top-left at (x, y); returns the pen's x afterwards.
    int Text(const BitmapFont& font, int x, int y, const std::string& text, uint32_t ink,
             uint32_t paper) {
        for (unsigned char c : text) {
            const Glyph& g = font.glyph(c);
            for (int cy = 0; cy < font.height(); ++cy) {
                for (int cx = 0; cx < g.advance; ++cx) {
                    Put(x + cx, y + cy, paper);
                }
            }
            int top = y + font.ascent() - g.offsetY - g.height;
            for (int gy = 0; gy < g.height; ++gy) {
                for (int gx = 0; gx < g.width; ++gx) {
                    if (g.bits[static_cast<size_t>(gy * g.width + gx)] != 0) {
                        Put(x + g.offsetX + gx, top + gy, ink);
                    }
                }
            }
            x += g.advance;
        }
        return x;
    }
    void Put(int x, int y, uint32_t colour) {
        if (x >= 0 && y >= 0 && x < width && y < height) {
            pixels[static_cast<size_t>(y) * width + x] = colour;
        }
    }
    Sheet Scaled(int n) const {
        Sheet big(width * n, height * n, 0);
        for (int y = 0; y < big.height; ++y) {
            for (int x = 0; x < big.width; ++x) {
                big.pixels[static_cast<size_t>(y) * big.width + x] =
                    pixels[static_cast<size_t>(y / n) * width + x / n];
            }
        }
        return big;
    }
};

TEST(ShippedFonts, WritesCharacterSheets) {
    for (const ShippedFont& f : kShipped) {
        const BitmapFont& font = Shipped(f);
        // System text is white on black (the race screen); dialog text black on the face.
        bool system = f.id == FontId::System;
        uint32_t ink = system ? 0xFFFFFF : 0x000000;
        uint32_t paper = system ? 0x000000 : 0xC0C0C0;
        const int lineGap = font.height() + 2;
        std::vector<std::string> lines;
        for (int first = 32; first < 256; first += 32) {
            std::string line;
            for (int c = first; c < first + 32; ++c) {
                line += static_cast<char>(c);
            }
            lines.push_back(line);
        }
        lines.push_back("Race #  7  Time before next race 150  Finished");
        lines.push_back("Winner 2nd 3rd 4th 5th  Num ARPA 2.43 0.00 3.00");
        lines.push_back("  1  2  3 Num ARPA |  0  0  0  0 0.00 | 12 10  8  7 1.86");
        lines.push_back("The quick brown fox jumps over the lazy dog. 0O 1lI| 5S 8B");
        lines.push_back("OK  Cancel  Set Password...  Password Protected  &Help  ********");
        int width = 0;
        for (const std::string& line : lines) {
            width = std::max(width, font.TextWidth(line.data(), static_cast<int>(line.size())));
        }
        Sheet sheet(width + 8, static_cast<int>(lines.size()) * lineGap + 6, paper);
        for (size_t i = 0; i < lines.size(); ++i) {
            sheet.Text(font, 4, 3 + static_cast<int>(i) * lineGap, lines[i], ink, paper);
        }
        std::string base = std::string(FENDASH_TEST_OUTPUT) + "/font_" + f.name;
        EXPECT_TRUE(WritePng(base + "_1x.png", sheet.width, sheet.height, sheet.pixels));
        Sheet big = sheet.Scaled(3);
        EXPECT_TRUE(WritePng(base + "_3x.png", big.width, big.height, big.pixels));
    }
}

}  // namespace
