// The executable's main: the platform's launcher parses the options, sets up the screen and the
// Windows directory, and calls WinMain with the rest of the command line.
#include "platform/launcher.h"
#include "platform/resource_module.h"
#include "shell/user.h"

const platform::ResourceModule& FendashResources();

int main(int argc, char** argv) {
    return platform::RunLauncher(argc, argv, FendashResources(), WinMain, nullptr);
}
