#include <filesystem>

#include "config/config_file.hpp"
#include "config/game_options.hpp"
#include "lib/args.hpp"
#include "lib/commands/bodies.hpp"
#include "platform/files.hpp"

namespace launcher::commands {
namespace {

bool is_folder(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

}  // namespace

Result<Json> game_options_get(CommandContext& ctx, const Json&) {
  auto dir = TRY(current_install_dir(ctx.env));
  std::string text = config::read_config_text(config::config_file_path(dir));
  bool running = ctx.launcher.game_running();
  Json answer = Json::object();
  answer["editable"] = !running && is_folder(dir / "WTF");
  answer["running"] = running;
  answer["options"] = config::game_options_json(config::read_game_options(text));
  return answer;
}

Result<Json> game_options_set(CommandContext& ctx, const Json& args) {
  ArgReader in("game_options_set", args);
  auto options = TRY(in.required("options", config::read_game_options_json));
  // A running client owns its configuration; a change now could be overwritten by it.
  if (ctx.launcher.game_running()) return fail(Code::Running);

  auto dir = TRY(current_install_dir(ctx.env));
  auto path = config::config_file_path(dir);
  if (!is_folder(path.parent_path())) return fail(Code::NotFound, platform::path_text(path));

  auto text = config::read_config_for_rewrite(path);
  if (!text) return std::unexpected(Error::disk(text.error()));
  auto updated = config::update_config_text(*text, config::game_options_updates(options));
  if (auto written = config::write_config_text(path, updated); !written) return std::unexpected(Error::disk(written.error()));
  return Json(nullptr);
}

}  // namespace launcher::commands
