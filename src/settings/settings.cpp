#include "settings/settings.hpp"

#include "build_config.hpp"
#include "platform/files.hpp"
#include "base/json.hpp"
#include "base/text.hpp"
#include "platform/paths.hpp"

namespace launcher::settings {
namespace {

constexpr std::string_view kFileName = "settings.json";

// Reads one field; false on a wrong type.
bool read_field(std::size_t index, const Json& value, Settings& out) {
  switch (index) {
    case 0:
      if (value.is_null()) return out.install_dir = std::nullopt, true;
      if (!value.is_string()) return false;
      out.install_dir = platform::utf8_path(value.get<std::string>());
      return true;
    case 1: {
      auto v = read_bool(value);
      return v && (out.minimize_on_launch = *v, true);
    }
    case 2: {
      auto v = read_u32(value);
      return v && (out.bandwidth_mbps = *v, true);
    }
    case 3: {
      auto v = read_bool(value);
      return v && (out.auto_update = *v, true);
    }
    case 4: {
      auto v = read_bool(value);
      return v && (out.close_to_tray = *v, true);
    }
    case 5:
      if (value.is_null()) return out.wine_command = std::nullopt, true;
      if (!value.is_string()) return false;
      out.wine_command = value.get<std::string>();
      return true;
    default: return false;
  }
}

// The array form holds the first five only; the Wine command came later and is named.
constexpr std::size_t kArrayFields = 5;
constexpr std::array<std::string_view, 6> kKeys{"installDir", "minimizeOnLaunch", "bandwidthMbps", "autoUpdate",
                                                "closeToTray", "wineCommand"};

std::optional<Settings> parse_strict(std::string_view text) {
  auto json = parse_json(text);
  if (!json) return std::nullopt;
  Settings out;
  if (json->is_array()) {
    if (json->size() > kArrayFields) return std::nullopt;
    for (std::size_t i = 0; i < json->size(); ++i) {
      if (!read_field(i, (*json)[i], out)) return std::nullopt;
    }
    return out;
  }
  if (!json->is_object() || duplicate_key(*json)) return std::nullopt;
  for (const auto& [key, value] : json->items()) {
    auto it = std::find(kKeys.begin(), kKeys.end(), key);
    if (it == kKeys.end()) continue;
    if (!read_field(static_cast<std::size_t>(it - kKeys.begin()), value, out)) return std::nullopt;
  }
  return out;
}

}  // namespace

Error disk_error(std::string_view description) { return Error::disk(std::string(description)); }

Result<std::filesystem::path> settings_dir(const platform::Environment& env) {
  auto dir = platform::roaming_data_dir(env);
  if (!dir) return std::unexpected(disk_error(dir.error()));
  return *dir;
}

Result<std::filesystem::path> records_file(const platform::Environment& env) {
  auto dir = settings_dir(env);
  if (!dir) return std::unexpected(dir.error());
  return *dir / "installed.json";
}

std::string write_settings_text(const Settings& s) {
  Json json = Json::object();
  json["installDir"] = s.install_dir ? Json(platform::path_text(*s.install_dir)) : Json(nullptr);
  json["minimizeOnLaunch"] = s.minimize_on_launch;
  json["bandwidthMbps"] = s.bandwidth_mbps;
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

Result<Settings> load_settings(const platform::Environment& env) {
  auto dir = settings_dir(env);
  if (!dir) return std::unexpected(dir.error());
  auto text = platform::read_file(*dir / kFileName);
  if (!text) return Settings{};
  return parse_settings_text(*text);
}

bool storable(const std::filesystem::path& folder) { return valid_utf8(platform::path_text(folder)); }

Result<void> save_settings(const platform::Environment& env, const Settings& settings) {
  // Stored with replacement characters, the name would point at another folder at the next read.
  if (settings.install_dir && !storable(*settings.install_dir)) {
    return std::unexpected(disk_error("the folder name is not valid UTF-8: " + utf8_lossy(platform::path_text(*settings.install_dir))));
  }
  auto dir = settings_dir(env);
  if (!dir) return std::unexpected(dir.error());
  if (auto made = platform::create_private_folder(*dir); !made) return std::unexpected(disk_error(made.error().message()));
  // Atomic, so that a failed write never leaves a truncated file that forgets the game folder.
  auto written = platform::write_file_atomic(*dir / kFileName, write_settings_text(settings));
  if (!written) return std::unexpected(disk_error(written.error().message()));
  return {};
}

Result<std::filesystem::path> default_install_dir(const platform::Environment& env) {
  auto local = platform::local_data_dir(env);
  if (!local) return std::unexpected(disk_error(local.error()));
  if (auto root = platform::games_root(env)) return *root / build::kProductName;
  return *local / "game";
}

Result<std::filesystem::path> install_dir(const platform::Environment& env, const Settings& settings) {
  if (settings.install_dir) return *settings.install_dir;
  return default_install_dir(env);
}

}  // namespace launcher::settings
