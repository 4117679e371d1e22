// BDF fonts: any text; a parse either succeeds with a cell of some height or names a line.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/gdi/font.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto font = platform::BitmapFont::ParseBdf(
        std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (!font && error.rfind("line ", 0) != 0)
        fuzz::Broken("a refused font without its line");
    if (font && font->ascent() + font->descent() <= 0)
        fuzz::Broken("a font without a cell");
    return 0;
}
