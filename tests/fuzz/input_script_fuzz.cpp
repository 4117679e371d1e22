// Input scripts: any text; a parse either succeeds or names a line.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host/input_script.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto commands = platform::ParseInputScript(
        std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (!commands && error.empty())
        fuzz::Broken("a refused script without a message");
    return 0;
}
