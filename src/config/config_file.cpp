#include "config/config_file.hpp"

#include "lib/atomic_file.hpp"

namespace launcher::config {

std::filesystem::path config_file_path(const std::filesystem::path& install_dir) {
  return install_dir / "WTF" / "Config.wtf";
}

std::string read_config_text(const std::filesystem::path& path) {
  auto text = read_file(path);
  return text ? std::move(*text) : std::string();
}

std::expected<void, std::error_code> write_config_text(const std::filesystem::path& path, std::string_view text) {
  return write_file_atomic(path, text);
}

}  // namespace launcher::config
