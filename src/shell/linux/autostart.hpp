#pragma once
#include <filesystem>
#include <string>

#include "base/error.hpp"
#include "platform/environment.hpp"

// Start at log-on: an XDG autostart entry that starts the launcher with "--minimized". A
// failure is the text the page shows, the system's words where a file call failed.
namespace launcher::shell {

// "$XDG_CONFIG_HOME/autostart/gg.tallowmere.launcher.desktop" (default ~/.config).
Result<std::filesystem::path> autostart_file(const platform::Environment& env);

// The entry's text for `program`.
std::string autostart_entry(const std::filesystem::path& program);

// The Exec line's quoting: the program path as one argument, safe whatever it holds.
std::string quote_exec_argument(const std::string& argument);

Result<bool> autostart_enabled(const platform::Environment& env);
Result<void> enable_autostart(const platform::Environment& env, const std::filesystem::path& program);
Result<void> disable_autostart(const platform::Environment& env);

}  // namespace launcher::shell
