/*
 * Builds per-user folder paths from environment variables alone; no folder is created or checked
 * for existence here.
 */
#include <pwd.h>
#include <unistd.h>

#include "build_config.hpp"
#include "platform/paths.hpp"

namespace launcher::platform {
namespace {

// Treats an empty value as unset, so xdg_dir can call front() on the result without checking its
// length.
std::optional<std::string> non_empty(const Environment& env, const char* name) {
  auto value = env.get(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

Result<std::filesystem::path> xdg_dir(const Environment& env, const char* var, const char* fallback) {
  // XDG says relative values are invalid and must be ignored.
  if (auto value = non_empty(env, var); value && value->front() == '/') {
    // The fallback is left out here: XDG_DATA_HOME=/data gives /data plus kAppId, while
    // HOME=/home/u alone gives /home/u/.local/share plus kAppId.
    return std::filesystem::path(*value) / build::kAppId;
  }
  auto home = non_empty(env, "HOME");
  if (!home) return fail(Code::Disk, "cannot resolve the home folder: HOME is not set");
  return std::filesystem::path(*home) / fallback / build::kAppId;
}

}  // namespace

Result<std::filesystem::path> roaming_data_dir(const Environment& env) {
  return xdg_dir(env, "XDG_CONFIG_HOME", ".config");
}

Result<std::filesystem::path> local_data_dir(const Environment& env) {
  return xdg_dir(env, "XDG_DATA_HOME", ".local/share");
}

std::optional<std::filesystem::path> games_root(const Environment& env) {
  auto home = non_empty(env, "HOME");
  if (!home) return std::nullopt;
  // No kAppId is appended, unlike in xdg_dir: the result is the player's general games folder.
  return std::filesystem::path(*home) / "Games";
}

}  // namespace launcher::platform
