#include <windows.h>
#include <shlobj.h>

#include "build_config.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace launcher::platform {
namespace {

std::expected<std::filesystem::path, std::string> known_folder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  HRESULT hr = SHGetKnownFolderPath(id, 0, nullptr, &raw);
  if (FAILED(hr)) {
    CoTaskMemFree(raw);
    return std::unexpected(std::string("cannot resolve a known folder: error ") + std::to_string(hr));
  }
  std::filesystem::path folder(raw);
  CoTaskMemFree(raw);
  return folder / build::kAppId;
}

}  // namespace

std::expected<std::filesystem::path, std::string> roaming_data_dir(const Environment&) {
  return known_folder(FOLDERID_RoamingAppData);
}

std::expected<std::filesystem::path, std::string> local_data_dir(const Environment&) {
  return known_folder(FOLDERID_LocalAppData);
}

std::optional<std::filesystem::path> games_root(const Environment& env) {
  auto drive = env.get("SystemDrive");
  if (!drive || drive->empty()) return std::nullopt;
  return utf8_path(*drive + "\\") / "Games";
}

}  // namespace launcher::platform
