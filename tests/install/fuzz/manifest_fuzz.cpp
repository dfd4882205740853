// Any bytes given as a manifest: the reader must answer, never crash, and every path it
// lets through must either be refused by the path rule or land inside the install folder.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "install/manifest.hpp"
#include "install/paths.hpp"
#include "base/json.hpp"

namespace {

const std::filesystem::path kRoot = "/srv/duskhollow/game";

void require(bool ok) {
  if (!ok) std::abort();
}

bool inside(const std::filesystem::path& p) {
  auto rel = p.lexically_normal().lexically_relative(kRoot);
  return !rel.empty() && *rel.begin() != ".." && *rel.begin() != ".";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace launcher;
  auto json = parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!json) return 0;
  auto manifest = install::read_manifest(*json);
  if (!manifest) {
    require(!manifest.error().detail.empty());
    return 0;
  }
  for (const auto& entry : manifest->files) {
    auto again = install::read_file_entry(install::file_entry_json(entry));
    require(again && *again == entry);
    if (auto p = install::resolve_client_path(kRoot, entry.path)) require(inside(*p));
  }
  if (auto p = install::resolve_client_path(kRoot, manifest->executable)) require(inside(*p));
  return 0;
}
