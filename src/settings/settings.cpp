#include "settings/settings.hpp"

#include "build_config.hpp"
#include "platform/files.hpp"
#include "base/json.hpp"
#include "base/record.hpp"
#include "base/text.hpp"
#include "platform/paths.hpp"

namespace launcher::settings {
namespace {

Result<std::optional<std::filesystem::path>> read_folder(const Json& value) {
  auto text = TRY(read_optional_string(value));
  if (!text) return std::nullopt;
  return platform::utf8_path(*text);
}

// The array form holds the first five only; the Wine command came later and is named.
const std::array<Field<Settings>, 6>& settings_fields() {
  static const std::array<Field<Settings>, 6> fields{
      field("installDir", false, &Settings::install_dir, read_folder),
      field("minimizeOnLaunch", false, &Settings::minimize_on_launch, read_bool),
      field("bandwidthMbps", false, &Settings::bandwidth_mib_per_s, read_u32),
      field("autoUpdate", false, &Settings::auto_update, read_bool),
      field("closeToTray", false, &Settings::close_to_tray, read_bool),
      field("wineCommand", false, &Settings::wine_command, read_optional_string),
  };
  return fields;
}

// A key written twice, even one not read, makes the file as unreadable as a wrong type.
std::optional<Settings> parse_strict(std::string_view text) {
  auto json = parse_json(text);
  if (!json || (json->is_object() && duplicate_key(*json))) return std::nullopt;
  auto read = read_record(*json, {"Settings", 5}, settings_fields());
  if (!read) return std::nullopt;
  return *read;
}

}  // namespace

Error disk_error(std::string_view description) { return Error::disk(std::string(description)); }

Result<UserFolders> find_user_folders(const platform::Environment& env) {
  UserFolders folders{.roaming = TRY(platform::roaming_data_dir(env)), .local = platform::local_data_dir(env),
                      .default_install_dir = {}};
  auto games = platform::games_root(env);
  if (games) {
    folders.default_install_dir = *games / build::kProductName;
  } else {
    folders.default_install_dir = folders.local_game_folder();
  }
  return folders;
}

std::string write_settings_text(const Settings& s) {
  Json json = Json::object();
  json["installDir"] = s.install_dir ? Json(platform::path_text(*s.install_dir)) : Json(nullptr);
  json["minimizeOnLaunch"] = s.minimize_on_launch;
  json["bandwidthMbps"] = s.bandwidth_mib_per_s;
  json["autoUpdate"] = s.auto_update;
  json["closeToTray"] = s.close_to_tray;
  if (s.wine_command) json["wineCommand"] = *s.wine_command;
  // save_settings refuses a folder name that is not UTF-8; this only keeps the writer total.
  return json.dump(2, ' ', false, Json::error_handler_t::replace);
}

Settings parse_settings_text(std::string_view text) {
  if (!valid_utf8(text)) return {};
  return parse_strict(text).value_or(Settings{});
}

Settings load_settings(const UserFolders& folders) {
  auto text = platform::read_file(folders.settings_file());
  if (!text) return Settings{};
  return parse_settings_text(*text);
}

bool storable(const std::filesystem::path& folder) { return valid_utf8(platform::path_text(folder)); }

Result<void> save_settings(const UserFolders& folders, const Settings& settings) {
  // Stored with replacement characters, the name would point at another folder at the next read.
  if (settings.install_dir && !storable(*settings.install_dir)) {
    return std::unexpected(disk_error("the folder name is not valid UTF-8: " + utf8_lossy(platform::path_text(*settings.install_dir))));
  }
  TRY(platform::create_private_folder(folders.roaming));
  // Atomic, so that a failed write never leaves a truncated file that forgets the game folder.
  return platform::write_file_atomic(folders.settings_file(), write_settings_text(settings));
}

Result<std::filesystem::path> install_dir(const UserFolders& folders, const Settings& settings) {
  if (settings.install_dir) return *settings.install_dir;
  return folders.default_install_dir;
}

}  // namespace launcher::settings
