// Finding and making the Windows directory, the folder that holds the profile files and the race
// data file (called by the launcher once at start), and finding a file in it.
//
// Contract: ResolveWindowsDirectory takes, in this order, the --windir option, FENDASH_WINDIR,
// $XDG_CONFIG_HOME/fendash, ~/.config/fendash; creates it (and its parents) when missing; gives
// the path without a trailing slash, or nothing with *error set.
//
// WindowsDirectoryFile gives the path of the file named name in the current context's Windows
// directory, found as Windows finds it, without regard to letter case (the ANSI rule of
// kernel/ansi.h): the exact name when it is there, else the first of the names that differ from
// it only in case (in byte order), else name as given, for a file yet to be made. Paths of any
// length are built. Empty when there is no Windows directory. name must be a plain file name.
#pragma once

#include <optional>
#include <string>

namespace platform {

std::optional<std::string> ResolveWindowsDirectory(const std::string& option, std::string* error);

std::string WindowsDirectoryFile(const std::string& name);

}  // namespace platform
