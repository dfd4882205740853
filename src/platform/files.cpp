/*
 * Converts file times to milliseconds since 1970, and paths to and from UTF-8 text.
 */
#include "platform/files.hpp"

#include <chrono>

namespace launcher::platform {

std::uint64_t mtime_millis(std::filesystem::file_time_type time) {
  auto system = std::chrono::file_clock::to_sys(time);
  auto ms = std::chrono::floor<std::chrono::milliseconds>(system.time_since_epoch()).count();
  // A negative count, from before 1970, would wrap to a huge number as unsigned.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::string path_text(const std::filesystem::path& path) {
  auto text = path.u8string();
  return {text.begin(), text.end()};
}

std::filesystem::path utf8_path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace launcher::platform
