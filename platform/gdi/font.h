// Bitmap fonts of the platform, kept as BDF text in the platform's resources (drawn as text
// grids in resources/fonts/*.txt) and parsed once per process, on first use. TextOut and the
// dialog controls draw with these.
//
// Contract: ParseBdf reads any BDF text and never fails silently: a bad file gives nothing and
// "line N: what". GetFont may be called at any time, with or without a context, and always
// returns the same immutable font; a shipped font that is missing or does not parse is a fault
// of the build and stops the program with the reason on stderr. The shipped fonts draw every
// character 32-126 and 160-255 themselves and fit their ink inside the cell (advance x
// height), so an opaque text cell covers all of a glyph. The system font is fixed pitch 8 x 14
// (ascent 11); the dialog fonts are proportional, 13 high (ascent 10), with an
// AverageCharWidth of 6 (regular) and 7 (bold).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Glyph {
    int advance = 0;            // pixels the pen moves after this glyph
    int width = 0, height = 0;  // bounding box of the bits
    int offsetX = 0;            // left of the box from the pen position
    int offsetY = 0;            // bottom of the box above the baseline (BDF BBX y offset)
    std::vector<uint8_t> bits;  // width x height, one byte per pixel (0 or 1), top row first
};

class BitmapFont {
  public:
    // Parses a BDF file; on failure returns nothing and sets *error to "line N: what".
    static std::optional<BitmapFont> ParseBdf(std::string_view text, std::string* error);

    int ascent() const { return ascent_; }             // pixels above the baseline
    int descent() const { return descent_; }           // pixels below it
    int height() const { return ascent_ + descent_; }  // the character cell's height
    // The glyph of an ANSI byte, or the default glyph when the font has none (never null).
    const Glyph& glyph(uint8_t character) const;
    // Whether the font draws the character itself rather than with its default glyph.
    bool HasGlyph(uint8_t character) const { return glyphs_[character].has_value(); }
    int TextWidth(const char* text, int count) const;
    // The dialog base unit width: the pixel width of the 52 letters A-Z a-z, /26 +1, /2.
    int AverageCharWidth() const;

  private:
    int ascent_ = 0, descent_ = 0;
    std::vector<std::optional<Glyph>> glyphs_ = std::vector<std::optional<Glyph>>(256);
    Glyph fallback_;
};

// The fonts every context has. The system font is the default font of a device context.
enum class FontId { System, Dialog, DialogBold };
const BitmapFont& GetFont(FontId id);
// The stock font handle of the current context for a font (SelectObject takes it); the
// system font's is GetStockObject(SYSTEM_FONT).
uint16_t FontHandle(FontId id);

}  // namespace platform
