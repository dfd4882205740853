#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "base/json.hpp"
#include "platform/environment.hpp"
#include "platform/process.hpp"
#include "settings/settings.hpp"

// Windows games on Linux: which Wine starts them, and how.
namespace launcher::wine {

// The Wine the settings lead to: the player's chosen command (a path, or a name looked up on
// PATH) or else `wine` on PATH. `program` is empty when that command cannot be run.
struct WineChoice {
  std::optional<std::string> chosen;
  std::optional<std::filesystem::path> program;
};

WineChoice choose_wine(const platform::Environment& env, const settings::Settings& settings);

// What the settings page shows: {chosen, program, version}, each a text or null. Null where
// Windows programs need no Wine.
Json wine_status(const platform::Environment& env, const settings::Settings& settings);

// Whether a stored command has a form that means the same from any folder: an absolute path
// or a bare name, valid UTF-8, no control characters.
bool acceptable_command(std::string_view command);

// How the game at `exe` starts: itself, or a Windows program through Wine, in the launcher's
// own prefix (the local data folder's "wine", made private on first use, WINEPREFIX). Fails
// with "launch" when Wine is needed and cannot be had; the detail says why and what to do.
struct GameStart {
  std::filesystem::path program;
  platform::StartOptions options;
};
Result<GameStart> game_start(const platform::Environment& env, const settings::UserFolders& folders,
                             const settings::Settings& settings,
                             const std::filesystem::path& exe);

}  // namespace launcher::wine
