// Resource scripts: any text through the compiler and its emitter; an error always comes as
// "file:line: message".
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "tools/rc/rc_compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    rc::Result<rc::Script> script = rc::CompileScript(text, "fuzz.rc", fuzz::WindowsDirectory());
    if (!script.ok()) {
        if (script.error.find(".rc:") == std::string::npos &&
            script.error.find(".h:") == std::string::npos)
            fuzz::Broken("an error without its file and line");
        return 0;
    }
    rc::ModuleDefinition module;
    module.name = "FUZZ";
    rc::EmitModuleSource(script.value, module, "FuzzResources", "fuzz.rc");
    return 0;
}
