#include <filesystem>

#include "config/config_file.hpp"
#include "config/game_options.hpp"
#include "install/records.hpp"
#include "lib/args.hpp"
#include "lib/command_bodies.hpp"
#include "lib/log.hpp"
#include "settings/settings.hpp"

namespace launcher::commands {
namespace {

// Paths in log lines are UTF-8 on every system.
std::string path_text(const std::filesystem::path& path) {
  auto text = path.u8string();
  return {text.begin(), text.end()};
}

std::expected<std::filesystem::path, std::string> resolve_install_dir(const platform::Environment& env) {
  auto loaded = settings::load_settings(env);
  if (!loaded) return std::unexpected(loaded.error());
  return settings::install_dir(env, *loaded);
}

bool is_folder(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

// The client writes its "WTF" folder only at its first start; a client the launcher installed
// (its record lists verified files) is just as ready for its options.
bool client_present(const platform::Environment& env, const std::filesystem::path& dir) {
  if (is_folder(dir / "WTF")) return true;
  auto records = settings::records_file(env);
  return records && !install::load_records(*records).empty();
}

}  // namespace

CommandResult game_options_get(CommandContext& ctx, const Json&) {
  auto dir = resolve_install_dir(ctx.env);
  if (!dir) return std::unexpected(dir.error());
  std::string text = config::read_config_text(config::config_file_path(*dir));
  bool running = ctx.launcher.game_running();
  Json answer = Json::object();
  answer["editable"] = !running && client_present(ctx.env, *dir);
  answer["running"] = running;
  answer["options"] = config::game_options_json(config::read_game_options(text));
  return answer;
}

CommandResult game_options_set(CommandContext& ctx, const Json& args) {
  ArgReader in("game_options_set", args);
  auto options = in.required("options", config::read_game_options_json);
  if (!options) return std::unexpected(options.error());
  // A running client owns its configuration; a change now could be overwritten by it.
  if (ctx.launcher.game_running()) return std::unexpected(std::string("running"));

  auto dir = resolve_install_dir(ctx.env);
  if (!dir) return std::unexpected(dir.error());
  auto path = config::config_file_path(*dir);
  if (!client_present(ctx.env, *dir)) return std::unexpected(log::failure("not_found", path_text(path)));
  // Created as the launch would create it, so options set before the first start are kept.
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected(settings::disk_error(ec.message()));

  auto text = config::read_config_for_rewrite(path);
  if (!text) return std::unexpected(settings::disk_error(text.error().message()));
  auto updated = config::update_config_text(*text, config::game_options_updates(*options));
  if (auto written = config::write_config_text(path, updated); !written) {
    return std::unexpected(settings::disk_error(written.error().message()));
  }
  return Json(nullptr);
}

}  // namespace launcher::commands
