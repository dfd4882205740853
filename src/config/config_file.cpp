/*
 * Locates, reads and replaces the configuration file through the platform's file calls. The two
 * readers differ in what a failed read becomes: empty text, or an error for callers that will
 * write the result back.
 */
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

std::expected<std::string, std::error_code> read_config_for_rewrite(const std::filesystem::path& path) {
  auto text = platform::read_file(path);
  if (text) return std::move(*text);
  std::error_code ec;
  // Asked only after the read has failed. If status fails too, say on a denied folder, the type is
  // not not_found and the read's own error is returned.
  if (std::filesystem::status(path, ec).type() == std::filesystem::file_type::not_found) return std::string();
  return std::unexpected(text.error());
}

std::expected<void, std::error_code> write_config_text(const std::filesystem::path& path, std::string_view text) {
  // It carries the login ticket: only the player (and the game, as the player) reads it.
  return platform::write_file_atomic(path, text, platform::FileAccess::Private);
}

}  // namespace launcher::config
