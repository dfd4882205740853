#include "install/paths.hpp"

#include <vector>

namespace launcher::install {

std::optional<std::filesystem::path> resolve_client_path(const std::filesystem::path& install_dir,
                                                         std::string_view path) {
  if (path.empty() || path.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) {
    return std::nullopt;
  }
  if (path.front() == '/') return std::nullopt;
  std::vector<std::string_view> parts;
  bool first = true;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part == "..") return std::nullopt;
    if (first && part == ".") return std::nullopt;
    first = false;
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  // Only empty components, e.g. "//": nothing names a file inside the folder.
  if (parts.empty()) return std::nullopt;
  std::filesystem::path out = install_dir;
  // UTF-8 on every system, whatever the narrow code page.
  for (auto part : parts) out /= std::filesystem::path(std::u8string(part.begin(), part.end()));
  return out;
}

}  // namespace launcher::install
