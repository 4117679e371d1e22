// Dialog templates: any bytes; what parses encodes again to bytes that parse to the same
// encoding (the encoder and the parser agree).
#include <cstdint>
#include <vector>

#include "platform/formats/dialog_template.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto parsed = platform::ParseDialogTemplate(data, size);
    if (!parsed)
        return 0;
    std::vector<uint8_t> once = platform::EncodeDialogTemplate(*parsed);
    auto again = platform::ParseDialogTemplate(once.data(), once.size());
    if (!again)
        fuzz::Broken("an encoded template does not parse");
    if (platform::EncodeDialogTemplate(*again) != once)
        fuzz::Broken("a template does not survive encoding and parsing");
    return 0;
}
