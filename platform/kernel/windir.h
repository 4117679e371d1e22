// Finding and making the Windows directory, the folder that holds the profile files and the race
// data file. Called by the launcher once at start.
//
// Contract: ResolveWindowsDirectory takes, in this order, the --windir option, FENDASH_WINDIR,
// $XDG_CONFIG_HOME/fendash, ~/.config/fendash; creates it (and its parents) when missing; gives
// the path without a trailing slash, or nothing with *error set.
#pragma once

#include <optional>
#include <string>

namespace platform {

std::optional<std::string> ResolveWindowsDirectory(const std::string& option, std::string* error);

}  // namespace platform
