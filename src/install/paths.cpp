#include "install/paths.hpp"

#include "platform/files.hpp"

namespace launcher::install {

std::optional<std::string> client_relative(std::string_view path) {
  if (path.empty() || path.front() == '/' ||
      path.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) {
    return std::nullopt;
  }
  std::string out;
  out.reserve(path.size());
  bool first = true;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part == ".." || (first && part == ".")) return std::nullopt;
    // A name the system would not keep as itself (Windows: CON, "a.MPQ.") is not a client file.
    if (!platform::ordinary_file_name(part)) return std::nullopt;
    first = false;
    if (!part.empty() && part != ".") {
      if (!out.empty()) out += '/';
      out += part;
    }
    start = end + 1;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::filesystem::path> resolve_client_path(const std::filesystem::path& install_dir,
                                                         std::string_view path) {
  auto relative = client_relative(path);
  if (!relative) return std::nullopt;
  // UTF-8 on every system, whatever the narrow code page; the system's own separators.
  return (install_dir / platform::utf8_path(*relative)).make_preferred();
}

}  // namespace launcher::install
