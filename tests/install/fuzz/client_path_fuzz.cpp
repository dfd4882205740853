// Any bytes as a manifest path: an accepted path must stay inside the install folder, name
// something below it, and carry no component that could climb out on any system.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "install/paths.hpp"

namespace {

const std::filesystem::path kRoot = "/srv/duskhollow/game";

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view path(reinterpret_cast<const char*>(data), size);
  auto resolved = launcher::install::resolve_client_path(kRoot, path);
  if (!resolved) return 0;
  require(!path.empty() && path.find_first_of(std::string_view("\\:\0", 3)) == std::string_view::npos);
  auto rel = resolved->lexically_relative(kRoot);
  require(!rel.empty() && rel.is_relative());
  for (const auto& part : rel) require(part != ".." && part != "." && !part.empty());
  auto normal = resolved->lexically_normal().lexically_relative(kRoot);
  require(!normal.empty() && *normal.begin() != "..");
  return 0;
}
