#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/environment.hpp"

namespace launcher::settings {

// The user's five settings, in the order they are written.
struct Settings {
  std::optional<std::filesystem::path> install_dir;
  bool minimize_on_launch = true;
  std::uint32_t bandwidth_mbps = 0;
  bool auto_update = true;
  bool close_to_tray = true;

  bool operator==(const Settings&) const = default;
};

// Largest cap the options command stores.
inline constexpr std::uint32_t kMaxBandwidthMbps = 1000;

// Failures are error codes ("disk"), already logged.
using Code = std::string;

// Logs "disk: <description>" as a warning and gives back "disk".
Code disk_error(std::string_view description);

// The roaming folder that holds "settings.json" and "installed.json".
std::expected<std::filesystem::path, Code> settings_dir(const platform::Environment& env);
// "installed.json" in that folder.
std::expected<std::filesystem::path, Code> records_file(const platform::Environment& env);

// Never fails on content: a missing or malformed file gives the defaults.
std::expected<Settings, Code> load_settings(const platform::Environment& env);
std::expected<void, Code> save_settings(const platform::Environment& env, const Settings& settings);
std::expected<std::filesystem::path, Code> default_install_dir(const platform::Environment& env);
std::expected<std::filesystem::path, Code> install_dir(const platform::Environment& env, const Settings& settings);

// The file's text, and its tolerant reading (any flaw gives the whole default record).
std::string write_settings_text(const Settings& settings);
Settings parse_settings_text(std::string_view text);

// Start-up: pins the game folder once when an older launcher left it in the local data folder.
void settle_install_dir(const platform::Environment& env);

}  // namespace launcher::settings
