/*
 * Starts the game from the page's request. The arguments, the install folder, the executable and
 * the way to start it are settled first, and a failure in any of them returns before the client's
 * configuration is touched. Only then are the login lines written, the process spawned and its
 * handle passed to the shared Launcher, which later answers whether a game is running.
 */
#include <filesystem>

#include "config/config_file.hpp"
#include "config/launch_config.hpp"
#include "install/manifest.hpp"
#include "install/paths.hpp"
#include "lib/args.hpp"
#include "lib/commands/command_bodies.hpp"
#include "lib/wine.hpp"
#include "base/log.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "settings/settings.hpp"

namespace launcher::commands {
namespace {

struct LaunchArgs {
  install::Manifest manifest;
  std::optional<std::string> ticket;
  std::optional<std::string> account;
  std::optional<std::string> locale;
};

Result<LaunchArgs> read_args(const Json& args) {
  ArgReader in("game_launch", args);
  LaunchArgs out{TRY(in.required("manifest", install::read_manifest)), {}, {}, {}};
  // The first entry spells out the pair type, so the bare braces after it can convert to it. Each
  // pointer leads into `out`, and a value that cannot be read ends the launch.
  for (auto [key, field] : {std::pair{"ticket", &out.ticket}, {"account", &out.account}, {"locale", &out.locale}}) {
    *field = TRY(in.optional(key, read_string));
  }
  return out;
}

// The locale is copied only if accepted_locale takes it against the manifest's file paths;
// otherwise `lines.locale` stays empty and the launch goes on. The views in `paths` point into
// `args`, which outlives them.
config::LaunchLines launch_lines(const LaunchArgs& args) {
  config::LaunchLines lines{args.manifest.config, args.manifest.realmlist, {}, {}};
  lines.login = config::login_value(args.ticket, args.account);
  std::vector<std::string_view> paths;
  for (const auto& file : args.manifest.files) paths.push_back(file.path);
  if (args.locale && config::accepted_locale(*args.locale, paths)) lines.locale = *args.locale;
  return lines;
}

// Writes the realm, login and language lines the client reads when it starts.
Result<void> prepare_config(const std::filesystem::path& dir, const LaunchArgs& args) {
  std::error_code ec;
  std::filesystem::create_directories(dir / "WTF", ec);
  if (ec) return std::unexpected(Error::disk(dir / "WTF", ec));
  auto path = config::config_file_path(dir);
  // The new text is built from the old, so a failed read must end here, before the write replaces
  // the file.
  auto old = TRY(config::read_config_for_rewrite(path));
  return config::write_config_text(path, config::launch_config_text(old, launch_lines(args)));
}

Result<std::filesystem::path> game_executable(const std::filesystem::path& dir, const install::Manifest& manifest) {
  auto exe = install::resolve_client_path(dir, manifest.executable);
  if (!exe) return fail(Code::Unsafe, manifest.executable);
  std::error_code ec;
  // With the error code overload a failed lookup does not throw; it counts as not found, as a
  // folder at that path does.
  if (!std::filesystem::is_regular_file(*exe, ec)) return fail(Code::NotFound, platform::path_text(*exe));
  return *exe;
}

}  // namespace

Result<Json> game_launch(CommandContext& ctx, const Json& json) {
  auto args = TRY(read_args(json));
  const auto& folders = TRY(ctx.folders);
  auto loaded = settings::load_settings(folders);
  auto dir = TRY(settings::install_dir(folders, loaded));
  auto exe = TRY(game_executable(dir, args.manifest));
  // Known before the ticket is written: without Wine, nothing would read it.
  auto start = TRY(wine::game_start(ctx.env, folders, loaded, exe));
  TRY(prepare_config(dir, args));

  // Empty for a direct start. With a start program of /usr/bin/wine, errors from both the spawn
  // and the wait name the game followed by " (through /usr/bin/wine)".
  std::string through = start.program == exe ? "" : " (through " + platform::path_text(start.program) + ")";
  auto of_game = within(platform::path_text(exe) + through);
  auto game = TRY(platform::spawn_process(start.program, dir, start.options).transform_error(of_game));
  // Through Wine the process exists long before the game runs in it.
  if (start.program != exe) TRY(game.wait_until_running(exe, ctx.launcher.game_start_limit).transform_error(of_game));
  // The ticket and the account stay out of the log: only the program is named.
  log::info("game started: " + platform::path_text(exe));
  // Reached only after the wait has succeeded, so a start that failed is never recorded as the
  // running game.
  ctx.launcher.set_game(std::move(game));
  if (loaded.minimize_on_launch && ctx.shell != nullptr) ctx.shell->minimize_main_window();
  return Json(nullptr);
}

}  // namespace launcher::commands
