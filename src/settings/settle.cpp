#include "base/log.hpp"
#include "platform/files.hpp"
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

Result<void> settle(const UserFolders& folders) {
  auto settings = load_settings(folders);
  // Without a local data folder there is no old game folder to look for.
  if (!folders.local || !folders.default_install_dir) return {};
  auto old_dir = *folders.local_game_folder();
  const auto& default_dir = *folders.default_install_dir;

  std::error_code ec;
  if (settings.install_dir || old_dir == default_dir || !std::filesystem::exists(old_dir, ec)) return {};

  auto chosen = choose_folder(old_dir, default_dir);
  settings.install_dir = chosen;
  TRY(save_settings(folders, settings));
  log::info("game folder: " + platform::path_text(chosen) + " (was " + platform::path_text(old_dir) + ")");
  return {};
}

}  // namespace

void settle_install_dir(const UserFolders& folders) {
  if (auto settled = settle(folders); !settled) {
    log::warn(settled.error().log_line());
    log::warn("game folder not settled: " + settled.error().answer());
  }
}

}  // namespace launcher::settings
