#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "platform/environment.hpp"

namespace launcher::platform {

// Per-user folders joined with the application identifier. A failure is "disk", with the reason.
// Windows: the roaming and local application-data known folders.
// Linux: $XDG_CONFIG_HOME (default ~/.config) and $XDG_DATA_HOME (default ~/.local/share).
Result<std::filesystem::path> roaming_data_dir(const Environment& env);
Result<std::filesystem::path> local_data_dir(const Environment& env);

// Where players keep games on this system, if the system says so:
// Windows "<SystemDrive>\Games", Linux "$HOME/Games". Nothing when the variable is unset or empty.
std::optional<std::filesystem::path> games_root(const Environment& env);

}  // namespace launcher::platform
