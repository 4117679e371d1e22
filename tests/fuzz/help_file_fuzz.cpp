// Help files: any text through the parser the help window reads them with.
#include <cstdint>
#include <string_view>

#include "platform/formats/help_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto help =
        platform::ParseHelpFile(std::string_view(reinterpret_cast<const char*>(data), size));
    if (help && help->topics.empty())
        fuzz::Broken("a help file without a topic was accepted");
    return 0;
}
