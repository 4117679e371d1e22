// BMP and ICO files: any bytes through both decoders; a failure always says why.
#include <cstdint>
#include <string>

#include "platform/formats/bmp.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    if (!platform::DecodeBmp(data, size, &error) && error.empty())
        fuzz::Broken("a refused BMP without a message");
    error.clear();
    if (!platform::DecodeIco(data, size, &error) && error.empty())
        fuzz::Broken("a refused ICO without a message");
    return 0;
}
