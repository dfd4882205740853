#include <filesystem>

#include "config/config_file.hpp"
#include "config/game_options.hpp"
#include "install/records.hpp"
#include "lib/args.hpp"
#include "lib/commands/command_bodies.hpp"
#include "platform/files.hpp"
#include "settings/settings.hpp"

namespace launcher::commands {
namespace {

bool is_folder(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

// The client writes its "WTF" folder only at its first start; a client the launcher installed
// (its record lists verified files) is just as ready for its options.
bool client_present(const CommandContext& ctx, const std::filesystem::path& dir) {
  if (is_folder(dir / "WTF")) return true;
  return ctx.folders && !install::load_records(ctx.folders->records_file()).empty();
}

}  // namespace

Result<Json> game_options_get(CommandContext& ctx, const Json&) {
  auto dir = TRY(current_install_dir(ctx));
  std::string text = config::read_config_text(config::config_file_path(dir));
  bool running = ctx.launcher.game_running();
  Json answer = Json::object();
  answer["editable"] = !running && client_present(ctx, dir);
  answer["running"] = running;
  answer["options"] = config::game_options_json(config::read_game_options(text));
  return answer;
}

Result<Json> game_options_set(CommandContext& ctx, const Json& args) {
  ArgReader in("game_options_set", args);
  auto options = TRY(in.required("options", config::read_game_options_json));
  // A running client owns its configuration; a change now could be overwritten by it.
  if (ctx.launcher.game_running()) return fail(Code::Running);

  auto dir = TRY(current_install_dir(ctx));
  auto path = config::config_file_path(dir);
  if (!client_present(ctx, dir)) return fail(Code::NotFound, platform::path_text(path));
  // Created as the launch would create it, so options set before the first start are kept.
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected(Error::disk(path.parent_path(), ec));

  auto text = TRY(config::read_config_for_rewrite(path));
  TRY(config::write_config_text(path, config::update_config_text(text, config::game_options_updates(options))));
  return Json(nullptr);
}

}  // namespace launcher::commands
