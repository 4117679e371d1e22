// The SDL2 backend as a module that the executable loads at run time, only when it opens a
// display: inside a host's window nothing of SDL is then loaded.
#include "platform/backends/sdl/sdl_backend.h"

extern "C" __attribute__((visibility("default"))) platform::BackendFactory FendashSdlBackend() {
    return static_cast<platform::BackendFactory>(platform::sdl::CreateBackend);
}
