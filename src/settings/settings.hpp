#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "platform/environment.hpp"

namespace launcher::settings {

// The user's settings, in the order they are written.
struct Settings {
  std::optional<std::filesystem::path> install_dir;
  bool minimize_on_launch = true;
  std::uint32_t bandwidth_mib_per_s = 0;
  bool auto_update = true;
  bool close_to_tray = true;
  // The Wine the player chose for Windows games on Linux: a path, or a name looked up on PATH.
  // None: the `wine` on PATH. Written only when set, so older files simply lack it.
  std::optional<std::string> wine_command;

  bool operator==(const Settings&) const = default;
};

// Largest cap the options command stores.
inline constexpr std::uint32_t kMaxBandwidthMibPerS = 1000;

// A failed folder resolution or file operation: "disk", with the system's text for the log.
Error disk_error(std::string_view description);

// The current user's folders, worked out once at start-up and handed to whatever needs one. A
// folder the system cannot name (no home folder) is "disk" for what needs it, and only for that:
// a stored install folder needs no default, the settings need no local data folder.
struct UserFolders {
  std::filesystem::path roaming;  // the settings and the install record
  Result<std::filesystem::path> local;  // logs, the view's storage, the Wine prefix
  Result<std::filesystem::path> default_install_dir;  // the game folder while the settings name none

  std::filesystem::path settings_file() const { return roaming / "settings.json"; }
  std::filesystem::path records_file() const { return roaming / "installed.json"; }
  Result<std::filesystem::path> logs() const { return in_local("logs"); }
  Result<std::filesystem::path> view_storage() const { return in_local("webview"); }
  Result<std::filesystem::path> wine_prefix() const { return in_local("wine"); }
  // Where older launchers put the game; the default one where the system has no games folder.
  Result<std::filesystem::path> local_game_folder() const { return in_local("game"); }

 private:
  Result<std::filesystem::path> in_local(const char* name) const {
    return TRY(local) / name;
  }
};

// "disk" when the system cannot name the roaming folder, which every command needs: kept as it
// is, so that each command answers with it while the rest of the launcher runs.
Result<UserFolders> find_user_folders(const platform::Environment& env);

// Never fails: a missing or malformed file gives the defaults.
Settings load_settings(const UserFolders& folders);
Result<void> save_settings(const UserFolders& folders, const Settings& settings);
// The stored folder, else the default one ("disk" when there is none).
Result<std::filesystem::path> install_dir(const UserFolders& folders, const Settings& settings);

// Whether settings.json can hold this folder name exactly (it must be UTF-8).
bool storable(const std::filesystem::path& folder);

// The file's text, and its tolerant reading (any flaw gives the whole default record).
std::string write_settings_text(const Settings& settings);
Settings parse_settings_text(std::string_view text);

// Start-up: pins the game folder once when an older launcher left it in the local data folder.
// Logs what it did, or why it could not.
void settle_install_dir(const UserFolders& folders);

}  // namespace launcher::settings
