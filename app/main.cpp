// The executable's main: the platform's launcher parses the options, sets up the screen and the
// Windows directory, and calls WinMain with the rest of the command line.
#include <memory>
#include <optional>
#include <string>

#include "platform/formats/resource_module.h"
#include "platform/host/launcher.h"
#include "platform/os/os.h"
#include "shell/entry.h"
#include "win16/user.h"
#ifdef FENDASH_HAVE_X11EMBED
#include "platform/backends/x11embed/x11embed_backend.h"
#endif
#ifdef FENDASH_HAVE_CANVAS
#include "platform/backends/canvas/canvas_backend.h"
#endif
#ifdef FENDASH_HAVE_WIN32
#include <string>
#include <vector>

#include "platform/backends/win32/win32_backend.h"
#endif

const platform::ResourceModule& FendashResources();

#ifdef FENDASH_SDL_MODULE
namespace {

// The display backend: SDL2 in a module of its own, loaded only now, so that a run inside a
// host's window (or headless) loads nothing of SDL. It lies beside the executable in the
// build and in the library folder of the installed tree.
std::unique_ptr<platform::Backend> OpenDisplay(const platform::DisplayRequest& request,
                                               std::string* error) {
    std::optional<std::string> executable = platform::os::ExecutablePath();
    if (!executable) {
        *error = "cannot find the display module (the program's own path is not known)";
        return nullptr;
    }
    const std::string folder = executable->substr(0, executable->rfind('/') + 1);
    void* symbol = nullptr;
    std::string why;
    for (const std::string& path :
         {folder + FENDASH_SDL_MODULE, folder + FENDASH_MODULE_FROM_BIN "/" FENDASH_SDL_MODULE}) {
        symbol = platform::os::ModuleSymbol(path, "FendashSdlBackend", &why);
        if (symbol != nullptr)
            break;
    }
    if (symbol == nullptr) {
        *error = "cannot load the display module: " + why;
        return nullptr;
    }
    auto factory = reinterpret_cast<platform::BackendFactory (*)()>(symbol)();
    return factory(request, error);
}

}  // namespace

// SDL opens a D-Bus connection with its video subsystem and libdbus keeps a buffer for the
// process's life (freed only by dbus_shutdown, which SDL 2.26 never calls). In a sanitizer
// build the leak check would report it at every exit and turn exit code 0 into 1.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
// And the report of the suppression used would land on stderr, where a user reads one line.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
#endif

int main(int argc, char** argv) {
    bool displaysBesideOthers = false;
#ifdef FENDASH_SDL_MODULE
    platform::BackendFactory display = OpenDisplay;
#elif defined(FENDASH_HAVE_CANVAS)
    platform::BackendFactory display = platform::canvas::CreateBackend;  // the page
    displaysBesideOthers = true;                                         // its tabs
#else
    platform::BackendFactory display = nullptr;  // built without SDL2: headless only
#endif
#ifdef FENDASH_HAVE_X11EMBED
    platform::BackendFactory embed = platform::x11embed::CreateBackend;  // XScreenSaver's window
#else
    platform::BackendFactory embed = nullptr;
#endif
#ifdef FENDASH_HAVE_WIN32
    // Windows' own window, and its screen-saver command line ("/p HWND", "/c:HWND", "/a HWND")
    // in the launcher's terms.
    display = embed = platform::win32::CreateBackend;
    uintptr_t owner = 0;
    std::vector<std::string> arguments = platform::win32::TranslateSaverArguments(
        std::vector<std::string>(argv + 1, argv + argc), &owner);
    platform::win32::SetOwnerWindow(owner);
    std::vector<char*> translated{argv[0]};
    for (std::string& argument : arguments)
        translated.push_back(argument.data());
    translated.push_back(nullptr);
    argc = int(translated.size()) - 1;
    argv = translated.data();
#endif
    const platform::LaunchedProgram program{FendashResources(), WinMain, IsSaverCommandLine,
                                            SAVER_WHOLE_WIDTH, SAVER_WHOLE_HEIGHT};
    return platform::RunLauncher(argc, argv, program, display, embed, displaysBesideOthers);
}
