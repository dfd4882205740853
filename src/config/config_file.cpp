#include "config/config_file.hpp"

#include "platform/files.hpp"

namespace launcher::config {

std::filesystem::path config_file_path(const std::filesystem::path& install_dir) {
  return install_dir / "WTF" / "Config.wtf";
}

std::string read_config_text(const std::filesystem::path& path) {
  auto text = platform::read_file(path);
  return text ? std::move(*text) : std::string();
}

Result<std::string> read_config_for_rewrite(const std::filesystem::path& path) {
  auto text = platform::read_file(path);
  std::error_code ec;
  if (!text && std::filesystem::status(path, ec).type() == std::filesystem::file_type::not_found) return std::string();
  return text;
}

Result<void> write_config_text(const std::filesystem::path& path, std::string_view text) {
  // It carries the login ticket: only the player (and the game, as the player) reads it.
  return platform::write_file_atomic(path, text, platform::FileAccess::Private);
}

}  // namespace launcher::config
