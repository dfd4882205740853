#include "base/log.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"
#include "settings/settings.hpp"

namespace launcher::settings {
namespace {

// Moves the old folder into place when it can in one rename; otherwise keeps it where it is.
// Never moves it to a place whose name the settings could not hold.
std::filesystem::path choose_folder(const std::filesystem::path& old_dir, const std::filesystem::path& default_dir) {
  std::error_code ec;
  if (!storable(default_dir) || std::filesystem::exists(default_dir, ec)) return old_dir;
  std::filesystem::create_directories(default_dir.parent_path(), ec);
  if (ec) return old_dir;
  std::filesystem::rename(old_dir, default_dir, ec);
  return ec ? old_dir : default_dir;
}

Result<void> settle(const platform::Environment& env) {
  auto settings = TRY(load_settings(env));
  auto local = platform::local_data_dir(env);
  if (!local) return std::unexpected(disk_error(local.error()));
  auto old_dir = *local / "game";
  auto default_dir = TRY(default_install_dir(env));

  std::error_code ec;
  if (settings.install_dir || old_dir == default_dir || !std::filesystem::exists(old_dir, ec)) return {};

  auto chosen = choose_folder(old_dir, default_dir);
  settings.install_dir = chosen;
  TRY(save_settings(env, settings));
  log::info("game folder: " + platform::path_text(chosen) + " (was " + platform::path_text(old_dir) + ")");
  return {};
}

}  // namespace

void settle_install_dir(const platform::Environment& env) {
  if (auto settled = settle(env); !settled) {
    log::warn(settled.error().log_line());
    log::warn("game folder not settled: " + settled.error().answer());
  }
}

}  // namespace launcher::settings
