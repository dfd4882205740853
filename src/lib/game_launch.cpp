/*
 * Starts the game client from a manifest passed in by the caller. The arguments are parsed first,
 * then the install folder is taken from the settings, the executable is checked, the configuration
 * is rewritten and the process is spawned. Each step returns its error text at once, so a later
 * step can rely on the earlier ones. The running process ends up in the shared Launcher, where
 * other commands ask whether the game still runs.
 */
#include <filesystem>

#include "config/config_file.hpp"
#include "config/launch_config.hpp"
#include "install/manifest.hpp"
#include "install/paths.hpp"
#include "lib/args.hpp"
#include "lib/command_bodies.hpp"
#include "lib/log.hpp"
#include "platform/process.hpp"
#include "settings/settings.hpp"

namespace launcher::commands {
namespace {

// Paths in log lines are UTF-8 on every system.
std::string path_text(const std::filesystem::path& path) {
  auto text = path.u8string();
  return {text.begin(), text.end()};
}

// The parsed call; an empty optional means that the caller left the key out.
struct LaunchArgs {
  install::Manifest manifest;
  std::optional<std::string> ticket;
  std::optional<std::string> account;
  std::optional<std::string> locale;
};

std::expected<LaunchArgs, std::string> read_args(const Json& args) {
  ArgReader in("game_launch", args);
  auto manifest = in.required("manifest", install::read_manifest);
  if (!manifest) return std::unexpected(manifest.error());
  LaunchArgs out{std::move(*manifest), {}, {}, {}};
  // Pairs each key with the field it fills, so all three share one error path. The first element
  // is spelled as std::pair to give the braces after it a type to convert to.
  for (auto [key, field] : {std::pair{"ticket", &out.ticket}, {"account", &out.account}, {"locale", &out.locale}}) {
    auto value = in.optional(key, read_string);
    if (!value) return std::unexpected(value.error());
    *field = std::move(*value);
  }
  return out;
}

// Gathers the values for the configuration text; nothing is written here.
config::LaunchLines launch_lines(const LaunchArgs& args) {
  config::LaunchLines lines{args.manifest.config, args.manifest.realmlist, {}, {}};
  lines.login = config::login_value(args.ticket, args.account);
  // Views into the manifest's own strings, so they must not outlive args.
  std::vector<std::string_view> paths;
  for (const auto& file : args.manifest.files) paths.push_back(file.path);
  // A locale that is not accepted for the manifest's files does not fail the launch; the locale is
  // simply left unset.
  if (args.locale && config::accepted_locale(*args.locale, paths)) lines.locale = *args.locale;
  return lines;
}

// Writes the realm, login and language lines the client reads when it starts.
std::expected<void, std::string> prepare_config(const std::filesystem::path& dir, const LaunchArgs& args) {
  std::error_code ec;
  std::filesystem::create_directories(dir / "WTF", ec);
  if (ec) return std::unexpected(settings::disk_error(ec.message()));
  auto path = config::config_file_path(dir);
  // The old text is the base of the new one, so a failed read stops here, before the write could
  // replace settings that were not seen.
  auto old = config::read_config_for_rewrite(path);
  if (!old) return std::unexpected(settings::disk_error(old.error().message()));
  std::string text = config::launch_config_text(*old, launch_lines(args));
  if (auto written = config::write_config_text(path, text); !written) {
    return std::unexpected(settings::disk_error(written.error().message()));
  }
  return {};
}

// Resolves the manifest's executable inside the install folder and requires an existing regular
// file. A path that does not resolve gives "unsafe", a missing file or a folder gives "not_found".
std::expected<std::filesystem::path, std::string> game_executable(const std::filesystem::path& dir,
                                                                  const install::Manifest& manifest) {
  auto exe = install::resolve_client_path(dir, manifest.executable);
  if (!exe) return std::unexpected(log::failure("unsafe", manifest.executable));
  std::error_code ec;
  // The error_code overload does not throw: a path that cannot be examined counts as not found.
  if (!std::filesystem::is_regular_file(*exe, ec)) return std::unexpected(log::failure("not_found", path_text(*exe)));
  return *exe;
}

}  // namespace

CommandResult game_launch(CommandContext& ctx, const Json& json) {
  auto args = read_args(json);
  if (!args) return std::unexpected(args.error());
  auto loaded = settings::load_settings(ctx.env);
  if (!loaded) return std::unexpected(loaded.error());
  auto dir = settings::install_dir(ctx.env, *loaded);
  if (!dir) return std::unexpected(dir.error());
  auto exe = game_executable(*dir, args->manifest);
  if (!exe) return std::unexpected(exe.error());
  // Comes after the executable check, so a missing program leaves the configuration untouched, and
  // before the spawn, because the client reads these lines as it starts.
  if (auto prepared = prepare_config(*dir, *args); !prepared) return std::unexpected(prepared.error());

  auto game = platform::spawn_process(*exe, *dir);
  if (!game) return std::unexpected(log::failure("launch", path_text(*exe) + ": " + game.error()));
  // The ticket and the account stay out of the log: only the program is named.
  log::info("game started: " + path_text(*exe));
  // Reached only after a successful spawn, so a failed launch keeps the previously stored game and
  // leaves the window as it was.
  ctx.launcher.set_game(std::move(*game));
  if (loaded->minimize_on_launch && ctx.shell != nullptr) ctx.shell->minimize_main_window();
  return Json(nullptr);
}

}  // namespace launcher::commands
