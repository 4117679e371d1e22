// The executable's main: the platform's launcher parses the options, sets up the screen and the
// Windows directory, and calls WinMain with the rest of the command line.
#include "platform/host/launcher.h"
#include "platform/formats/resource_module.h"
#include "shell/entry.h"
#include "shell/user.h"
#ifdef FENDASH_HAVE_SDL
#include "platform/backends/sdl/sdl_backend.h"
#endif
#ifdef FENDASH_HAVE_X11EMBED
#include "platform/backends/x11embed/x11embed_backend.h"
#endif
#ifdef FENDASH_HAVE_CANVAS
#include "platform/backends/canvas/canvas_backend.h"
#endif

const platform::ResourceModule& FendashResources();

#ifdef FENDASH_HAVE_SDL
// SDL opens a D-Bus connection with its video subsystem and libdbus keeps a buffer for the
// process's life (freed only by dbus_shutdown, which SDL 2.26 never calls). In a sanitizer
// build the leak check would report it at every exit and turn exit code 0 into 1.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
#endif

int main(int argc, char** argv) {
#ifdef FENDASH_HAVE_SDL
    platform::BackendFactory display = platform::sdl::CreateBackend;
#elif defined(FENDASH_HAVE_CANVAS)
    platform::BackendFactory display = platform::canvas::CreateBackend;  // the page
#else
    platform::BackendFactory display = nullptr;  // built without SDL2: headless only
#endif
#ifdef FENDASH_HAVE_X11EMBED
    platform::BackendFactory embed = platform::x11embed::CreateBackend;  // XScreenSaver's window
#else
    platform::BackendFactory embed = nullptr;
#endif
    const platform::LaunchedProgram program{FendashResources(), WinMain, IsSaverCommandLine,
                                            SAVER_WHOLE_WIDTH, SAVER_WHOLE_HEIGHT};
    return platform::RunLauncher(argc, argv, program, display, embed);
}
