// The BDF reader behind the platform's bitmap fonts, glyph lookup and text measuring, and the
// three fonts of every context, read once per process from the platform's resources.
#include "platform/gdi/font.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/formats/resource_module.h"

const platform::ResourceModule& PlatformResources();

namespace platform {

namespace {

// Reads a BDF text line by line and keeps the number of the line last read for messages.
class LineReader {
  public:
    explicit LineReader(std::string_view text) : text_(text) {}

    // The next line without its end-of-line characters; false at the end of the text.
    bool Next(std::string_view* line) {
        if (pos_ >= text_.size()) {
            return false;
        }
        size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos) {
            end = text_.size();
        }
        std::string_view got = text_.substr(pos_, end - pos_);
        if (!got.empty() && got.back() == '\r') {
            got.remove_suffix(1);
        }
        pos_ = end + 1;
        ++number_;
        *line = got;
        return true;
    }
    int number() const { return number_; }

  private:
    std::string_view text_;
    size_t pos_ = 0;
    int number_ = 0;
};

// Splits a line into blank-separated words.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            ++i;
        }
        if (i > start) {
            words.push_back(line.substr(start, i - start));
        }
    }
    return words;
}

bool ToInt(std::string_view word, int* value) {
    const char* first = word.data();
    const char* last = word.data() + word.size();
    if (first != last && *first == '+') {
        ++first;
    }
    auto [ptr, ec] = std::from_chars(first, last, *value);
    return ec == std::errc() && ptr == last && first != last;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Fonts never need more than this; larger numbers in a file are a sign of a broken file and
// would only make us allocate a lot.
constexpr int kMaxExtent = 256;

// An offset of at most kMaxExtent either way (std::abs of the lowest int would overflow).
bool WithinExtent(int value) {
    return value >= -kMaxExtent && value <= kMaxExtent;
}

class Parser {
  public:
    explicit Parser(std::string_view text) : lines_(text) {}

    // Fills the font's metrics and glyphs; on failure sets error_ and returns false.
    bool Run(int* ascent, int* descent, std::vector<std::optional<Glyph>>* glyphs,
             int* defaultChar) {
        std::string_view line;
        if (!NextContent(&line) || Words(line).empty() || Words(line)[0] != "STARTFONT") {
            return Fail("the file does not start with STARTFONT");
        }
        bool haveAscent = false, haveDescent = false;
        bool haveBox = false;
        int boxHeight = 0, boxY = 0;
        int declaredChars = -1, readChars = 0;
        while (true) {
            if (!NextContent(&line)) {
                return Fail("ENDFONT is missing");
            }
            std::vector<std::string_view> w = Words(line);
            if (w[0] == "ENDFONT") {
                break;
            }
            if (w[0] == "FONTBOUNDINGBOX") {
                int width = 0, x = 0;
                if (w.size() != 5 || !ToInt(w[1], &width) || !ToInt(w[2], &boxHeight) ||
                    !ToInt(w[3], &x) || !ToInt(w[4], &boxY)) {
                    return Fail("FONTBOUNDINGBOX needs four numbers");
                }
                // Bounded like every other extent, so that the cell taken from it cannot
                // overflow.
                if (width < 0 || boxHeight < 0 || width > kMaxExtent || boxHeight > kMaxExtent ||
                    !WithinExtent(x) || !WithinExtent(boxY)) {
                    return Fail("FONTBOUNDINGBOX is out of range");
                }
                haveBox = true;
            } else if (w[0] == "FONT_ASCENT" || w[0] == "FONT_DESCENT" || w[0] == "DEFAULT_CHAR") {
                int value = 0;
                if (w.size() != 2 || !ToInt(w[1], &value)) {
                    return Fail(std::string(w[0]) + " needs one number");
                }
                if (w[0] == "DEFAULT_CHAR") {
                    *defaultChar = value;
                } else if (value < 0 || value > kMaxExtent) {
                    return Fail(std::string(w[0]) + " is out of range");
                } else if (w[0] == "FONT_ASCENT") {
                    *ascent = value;
                    haveAscent = true;
                } else {
                    *descent = value;
                    haveDescent = true;
                }
            } else if (w[0] == "CHARS") {
                if (w.size() != 2 || !ToInt(w[1], &declaredChars) || declaredChars < 0) {
                    return Fail("CHARS needs a count");
                }
            } else if (w[0] == "STARTCHAR") {
                if (declaredChars < 0) {
                    return Fail("STARTCHAR before CHARS");
                }
                if (!ReadChar(glyphs)) {
                    return false;
                }
                ++readChars;
            }
            // Other keywords (COMMENT, SIZE, properties) carry nothing we draw with.
        }
        if (declaredChars < 0) {
            return Fail("CHARS is missing");
        }
        if (readChars != declaredChars) {
            return Fail("CHARS says " + std::to_string(declaredChars) + " but " +
                        std::to_string(readChars) + " characters follow");
        }
        // Fonts without the two properties take their cell from the bounding box.
        if (!haveAscent || !haveDescent) {
            if (!haveBox) {
                return Fail("FONT_ASCENT and FONT_DESCENT are missing");
            }
            if (!haveAscent) {
                *ascent = boxHeight + boxY;
            }
            if (!haveDescent) {
                *descent = -boxY;
            }
        }
        if (*ascent + *descent <= 0) {
            return Fail("the character cell has no height");
        }
        return true;
    }

    const std::string& error() const { return error_; }

  private:
    // The next line that is not blank; the caller may index its first word.
    bool NextContent(std::string_view* line) {
        while (lines_.Next(line)) {
            if (!Words(*line).empty()) {
                return true;
            }
        }
        return false;
    }

    bool Fail(const std::string& what) {
        // An empty file fails on its first line, not on a line 0.
        error_ = "line " + std::to_string(std::max(lines_.number(), 1)) + ": " + what;
        return false;
    }

    // Reads from the line after STARTCHAR through ENDCHAR.
    bool ReadChar(std::vector<std::optional<Glyph>>* glyphs) {
        Glyph glyph;
        bool haveEncoding = false, haveWidth = false, haveBox = false;
        int encoding = -1;
        std::string_view line;
        while (true) {
            if (!NextContent(&line)) {
                return Fail("ENDCHAR is missing");
            }
            std::vector<std::string_view> w = Words(line);
            if (w[0] == "ENCODING") {
                // "ENCODING -1 n" names a glyph outside the standard encoding: kept out.
                if (w.size() < 2 || !ToInt(w[1], &encoding)) {
                    return Fail("ENCODING needs a number");
                }
                haveEncoding = true;
            } else if (w[0] == "DWIDTH") {
                int dy = 0;
                if (w.size() != 3 || !ToInt(w[1], &glyph.advance) || !ToInt(w[2], &dy)) {
                    return Fail("DWIDTH needs two numbers");
                }
                if (glyph.advance < 0 || glyph.advance > kMaxExtent || dy != 0) {
                    return Fail("DWIDTH must be a forward advance of at most 256 pixels");
                }
                haveWidth = true;
            } else if (w[0] == "BBX") {
                if (w.size() != 5 || !ToInt(w[1], &glyph.width) || !ToInt(w[2], &glyph.height) ||
                    !ToInt(w[3], &glyph.offsetX) || !ToInt(w[4], &glyph.offsetY)) {
                    return Fail("BBX needs four numbers");
                }
                if (glyph.width < 0 || glyph.height < 0 || glyph.width > kMaxExtent ||
                    glyph.height > kMaxExtent || !WithinExtent(glyph.offsetX) ||
                    !WithinExtent(glyph.offsetY)) {
                    return Fail("BBX is out of range");
                }
                haveBox = true;
            } else if (w[0] == "BITMAP") {
                if (!haveEncoding) {
                    return Fail("BITMAP before ENCODING");
                }
                if (!haveWidth) {
                    return Fail("BITMAP before DWIDTH");
                }
                if (!haveBox) {
                    return Fail("BITMAP before BBX");
                }
                if (!ReadBits(&glyph)) {
                    return false;
                }
                if (!NextContent(&line) || Words(line)[0] != "ENDCHAR") {
                    return Fail("ENDCHAR expected after " + std::to_string(glyph.height) +
                                " bitmap rows");
                }
                break;
            } else if (w[0] == "ENDCHAR") {
                return Fail("ENDCHAR before BITMAP");
            } else if (w[0] == "STARTCHAR" || w[0] == "ENDFONT") {
                return Fail(std::string(w[0]) + " inside a character");
            }
            // SWIDTH and other per-character keywords are not needed for drawing.
        }
        if (encoding >= 0 && encoding < static_cast<int>(glyphs->size())) {
            if ((*glyphs)[encoding]) {
                return Fail("the character " + std::to_string(encoding) + " is defined twice");
            }
            (*glyphs)[encoding] = std::move(glyph);
        }
        return true;
    }

    // One line per row, each of exactly the hex digits for the row's whole bytes.
    bool ReadBits(Glyph* glyph) {
        const size_t digits = static_cast<size_t>((glyph->width + 7) / 8) * 2;
        glyph->bits.assign(static_cast<size_t>(glyph->width) * glyph->height, 0);
        for (int row = 0; row < glyph->height; ++row) {
            std::string_view line;
            if (!lines_.Next(&line)) {
                return Fail("the bitmap ends after " + std::to_string(row) + " of " +
                            std::to_string(glyph->height) + " rows");
            }
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
                line.remove_suffix(1);
            }
            if (line.substr(0, 7) == "ENDCHAR") {
                return Fail("the bitmap ends after " + std::to_string(row) + " of " +
                            std::to_string(glyph->height) + " rows");
            }
            if (line.size() != digits) {
                return Fail("a bitmap row of " + std::to_string(glyph->width) + " pixels needs " +
                            std::to_string(digits) + " hex digits");
            }
            for (int x = 0; x < glyph->width; ++x) {
                int nibble = HexDigit(line[x / 4]);
                if (nibble < 0) {
                    return Fail("a bitmap row holds a character that is not a hex digit");
                }
                glyph->bits[static_cast<size_t>(row) * glyph->width + x] =
                    static_cast<uint8_t>((nibble >> (3 - x % 4)) & 1);
            }
            for (size_t i = (glyph->width + 3) / 4; i < digits; ++i) {
                if (HexDigit(line[i]) < 0) {
                    return Fail("a bitmap row holds a character that is not a hex digit");
                }
            }
        }
        return true;
    }

    LineReader lines_;
    std::string error_;
};

// A hollow box as wide as the widest glyph, for fonts without a usable DEFAULT_CHAR, so that
// a character missing from the font still takes its place visibly.
Glyph BoxGlyph(int ascent, const std::vector<std::optional<Glyph>>& glyphs) {
    int advance = 0;
    for (const std::optional<Glyph>& g : glyphs) {
        if (g && g->advance > advance) {
            advance = g->advance;
        }
    }
    Glyph box;
    box.advance = advance > 0 ? advance : (ascent + 1) / 2;
    box.width = box.advance > 1 ? box.advance - 1 : 1;
    box.height = ascent > 2 ? ascent - 1 : 1;
    box.offsetX = 0;
    box.offsetY = 0;
    box.bits.assign(static_cast<size_t>(box.width) * box.height, 0);
    for (int y = 0; y < box.height; ++y) {
        for (int x = 0; x < box.width; ++x) {
            if (y == 0 || y == box.height - 1 || x == 0 || x == box.width - 1) {
                box.bits[static_cast<size_t>(y) * box.width + x] = 1;
            }
        }
    }
    return box;
}

}  // namespace

std::optional<BitmapFont> BitmapFont::ParseBdf(std::string_view text, std::string* error) {
    BitmapFont font;
    int defaultChar = -1;
    Parser parser(text);
    if (!parser.Run(&font.ascent_, &font.descent_, &font.glyphs_, &defaultChar)) {
        if (error != nullptr) {
            *error = parser.error();
        }
        return std::nullopt;
    }
    if (defaultChar >= 0 && defaultChar < static_cast<int>(font.glyphs_.size()) &&
        font.glyphs_[defaultChar]) {
        font.fallback_ = *font.glyphs_[defaultChar];
    } else {
        font.fallback_ = BoxGlyph(font.ascent_, font.glyphs_);
    }
    return font;
}

const Glyph& BitmapFont::glyph(uint8_t character) const {
    const std::optional<Glyph>& g = glyphs_[character];
    return g ? *g : fallback_;
}

int BitmapFont::TextWidth(const char* text, int count) const {
    int width = 0;
    for (int i = 0; i < count; ++i) {
        width += glyph(static_cast<uint8_t>(text[i])).advance;
    }
    return width;
}

int BitmapFont::AverageCharWidth() const {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    int width = TextWidth(kLetters, 52);
    return (width / 26 + 1) / 2;
}

namespace {

// The RCDATA names of the three fonts in the platform's resources, in FontId order.
constexpr std::array<const char*, 3> kFontResources = {"SYSTEM_BDF", "DIALOG_BDF",
                                                       "DIALOGBOLD_BDF"};

BitmapFont LoadShippedFont(const char* name) {
    const ResourceModule& module = PlatformResources();
    for (size_t i = 0; i < module.entryCount; ++i) {
        const ResourceEntry& entry = module.entries[i];
        if (entry.type == ResourceType::RcData && entry.name != nullptr &&
            std::string_view(entry.name) == name) {
            std::string error;
            std::optional<BitmapFont> font = BitmapFont::ParseBdf(
                std::string_view(reinterpret_cast<const char*>(entry.data), entry.size), &error);
            // Our own shipped fonts must parse: a failure is a fault in the build, so stop
            // with the reason rather than draw every text with nothing.
            if (!font) {
                std::fprintf(stderr, "platform font %s: %s\n", name, error.c_str());
                std::abort();
            }
            return std::move(*font);
        }
    }
    std::fprintf(stderr, "platform font %s is missing from the platform resources\n", name);
    std::abort();
}

}  // namespace

const BitmapFont& GetFont(FontId id) {
    // Each is parsed on first use and never changed afterwards: constant data shared by all
    // contexts.
    switch (id) {
        case FontId::System: {
            static const BitmapFont font = LoadShippedFont(kFontResources[0]);
            return font;
        }
        case FontId::Dialog: {
            static const BitmapFont font = LoadShippedFont(kFontResources[1]);
            return font;
        }
        case FontId::DialogBold:
            break;
    }
    static const BitmapFont font = LoadShippedFont(kFontResources[2]);
    return font;
}

}  // namespace platform
