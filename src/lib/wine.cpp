/*
 * Settles which Wine runs a Windows game and turns the game's path into a program, arguments and
 * environment. choose_wine() resolves the stored command afresh on each call; wine_status(), which
 * reports to the settings page, and game_start(), which prepares a launch, both build on it. Where
 * Windows programs need no Wine, both return before looking for one.
 */
#include "lib/wine.hpp"

#include <chrono>

#include "base/log.hpp"
#include "base/text.hpp"
#include "platform/files.hpp"
#include "platform/wine.hpp"

namespace launcher::wine {
namespace {

constexpr std::string_view kInstallHint = "install Wine (Debian, Ubuntu: sudo apt install wine)";
// `wine --version` answers at once; a hung command must not hold the settings page.
constexpr std::chrono::milliseconds kVersionLimit{3000};

// A bare name such as "wine" is searched on PATH. Anything with a slash must be absolute and
// runnable: "bin/wine" gives nothing, since its meaning would change with the working folder.
std::optional<std::filesystem::path> resolve(const std::string& command, const platform::Environment& env) {
  if (command.find('/') == std::string::npos) return platform::find_on_path(command, env);
  std::filesystem::path path = platform::utf8_path(command);
  if (path.is_absolute() && platform::runnable_file(path)) return path;
  return std::nullopt;
}

Json text_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

bool acceptable_command(std::string_view command) {
  if (command.empty() || !valid_utf8(command)) return false;
  // Unsigned, so that the bytes of non-ASCII letters (0x80 and up) do not turn negative and fail
  // the control character test.
  for (unsigned char c : command) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return command.front() == '/' || command.find('/') == std::string_view::npos;
}

// A chosen command that cannot be run does not fall back to `wine`: `program` stays empty while
// `chosen` is kept, which lets game_start() tell the two failures apart.
WineChoice choose_wine(const platform::Environment& env, const settings::Settings& settings) {
  WineChoice choice{settings.wine_command, std::nullopt};
  choice.program = resolve(settings.wine_command.value_or("wine"), env);
  return choice;
}

Json wine_status(const platform::Environment& env, const settings::Settings& settings) {
  if (!platform::windows_programs_need_wine()) return Json(nullptr);
  auto choice = choose_wine(env, settings);
  std::optional<std::string> version;
  if (choice.program) {
    // A failed or garbled version query is only logged; the program is still reported, with a null
    // version.
    auto v = platform::program_version(*choice.program, kVersionLimit);
    if (v && valid_utf8(*v)) {
      version = *v;
    } else {
      log::warn("wine: " + platform::path_text(*choice.program) + " --version: " + (v ? "not UTF-8" : v.error().detail));
    }
  }
  Json out = Json::object();
  out["chosen"] = text_or_null(choice.chosen);
  // A Linux path may hold bytes that are not UTF-8, so it is made valid text for the JSON.
  out["program"] = choice.program ? Json(utf8_lossy(platform::path_text(*choice.program))) : Json(nullptr);
  out["version"] = text_or_null(version);
  return out;
}

Result<GameStart> game_start(const platform::Environment& env, const settings::UserFolders& folders,
                             const settings::Settings& settings,
                             const std::filesystem::path& exe) {
  if (!platform::windows_programs_need_wine() || !platform::is_windows_program(exe)) return GameStart{exe, {}};
  std::string where = platform::path_text(exe) + ": a Windows program needs Wine to start, ";
  auto choice = choose_wine(env, settings);
  if (!choice.program && choice.chosen) {
    return fail(Code::Launch, where + "and the chosen Wine command " + *choice.chosen +
                                  " cannot be run: choose another in the settings, or " + std::string(kInstallHint));
  }
  if (!choice.program) {
    return fail(Code::Launch, where + "and no wine is on PATH: " + std::string(kInstallHint) +
                                  ", or choose its command in the settings");
  }
  // A prefix of our own: the player's other Wine programs and ours never share a registry.
  auto prefix = TRY(folders.wine_prefix());
  // Reached only once Wine is found, so a start refused for lack of it makes no folder.
  if (auto made = platform::create_private_folder(prefix); !made) {
    return fail(Code::Launch, where + "and its prefix " + platform::path_text(prefix) + " cannot be made: " +
                                  made.error().system.message());
  }
  GameStart start{*choice.program, {}};
  start.options.args = {platform::path_text(exe)};
  start.options.variables = {{"WINEPREFIX", platform::path_text(prefix)}};
  return start;
}

}  // namespace launcher::wine
