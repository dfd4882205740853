#include <windows.h>
#include <shlobj.h>

#include "build_config.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace launcher::platform {
namespace {

Result<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  HRESULT hr = SHGetKnownFolderPath(id, 0, nullptr, &raw);
  if (FAILED(hr)) {
    CoTaskMemFree(raw);
    return fail(Code::Disk, "cannot resolve a known folder: error " + std::to_string(hr));
  }
  std::filesystem::path folder(raw);
  CoTaskMemFree(raw);
  return folder;
}

// The variable the system sets from the known folder, when it holds an absolute path: so a
// test, or a player's own set-up, can point the launcher at another folder the way XDG's
// variables do on Linux. Otherwise the known folder itself.
Result<std::filesystem::path> user_folder(const Environment& env, const char* variable, REFKNOWNFOLDERID id) {
  if (auto value = env.get(variable); value && !value->empty()) {
    auto folder = utf8_path(*value);
    if (folder.is_absolute()) return folder / build::kAppId;
  }
  return TRY(known_folder(id)) / build::kAppId;
}

}  // namespace

Result<std::filesystem::path> roaming_data_dir(const Environment& env) {
  return user_folder(env, "APPDATA", FOLDERID_RoamingAppData);
}

Result<std::filesystem::path> local_data_dir(const Environment& env) {
  return user_folder(env, "LOCALAPPDATA", FOLDERID_LocalAppData);
}

std::optional<std::filesystem::path> games_root(const Environment& env) {
  auto drive = env.get("SystemDrive");
  if (!drive || drive->empty()) return std::nullopt;
  return utf8_path(*drive + "\\") / "Games";
}

}  // namespace launcher::platform
