#pragma once
#include <expected>
#include <filesystem>
#include <string>

#include "platform/environment.hpp"

// Start at log-on: an XDG autostart entry that starts the launcher with "--minimized".
namespace launcher::shell {

// "$XDG_CONFIG_HOME/autostart/gg.tallowmere.launcher.desktop" (default ~/.config).
std::expected<std::filesystem::path, std::string> autostart_file(const platform::Environment& env);

// The entry's text for `program`.
std::string autostart_entry(const std::filesystem::path& program);

// The Exec line's quoting: the program path as one argument, safe whatever it holds.
std::string quote_exec_argument(const std::string& argument);

std::expected<bool, std::string> autostart_enabled(const platform::Environment& env);
std::expected<void, std::string> enable_autostart(const platform::Environment& env, const std::filesystem::path& program);
std::expected<void, std::string> disable_autostart(const platform::Environment& env);

}  // namespace launcher::shell
