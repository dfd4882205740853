/*
 * Answers the commands that read and change the launcher's settings. Each command loads the stored
 * record afresh, and the two setters change only their own fields before saving the whole record,
 * so the other fields survive. Errors go back to the caller at the first step that fails.
 */
#include "lib/args.hpp"
#include "lib/command_bodies.hpp"
#include "settings/settings.hpp"

namespace launcher::commands {

using settings::load_settings;
using settings::save_settings;

CommandResult settings_get(CommandContext& ctx, const Json&) {
  auto loaded = load_settings(ctx.env);
  if (!loaded) return std::unexpected(loaded.error());
  // The answer carries the folder in effect, not the raw setting, which may be unset.
  auto dir = settings::install_dir(ctx.env, *loaded);
  if (!dir) return std::unexpected(dir.error());
  auto dir_text = path_json(*dir);
  if (!dir_text) return std::unexpected(dir_text.error());
  Json answer = Json::object();
  answer["installDir"] = std::move(*dir_text);
  answer["minimizeOnLaunch"] = loaded->minimize_on_launch;
  answer["bandwidthMbps"] = loaded->bandwidth_mbps;
  answer["autoUpdate"] = loaded->auto_update;
  answer["closeToTray"] = loaded->close_to_tray;
  return answer;
}

CommandResult settings_set_options(CommandContext& ctx, const Json& args) {
  // All four options are required and read before the settings are loaded, so a missing or
  // mistyped one leaves the stored file untouched.
  ArgReader in("settings_set_options", args);
  auto minimize = in.required("minimizeOnLaunch", read_bool);
  if (!minimize) return std::unexpected(minimize.error());
  auto bandwidth = in.required("bandwidthMbps", read_u32);
  if (!bandwidth) return std::unexpected(bandwidth.error());
  auto auto_update = in.required("autoUpdate", read_bool);
  if (!auto_update) return std::unexpected(auto_update.error());
  auto close_to_tray = in.required("closeToTray", read_bool);
  if (!close_to_tray) return std::unexpected(close_to_tray.error());

  auto loaded = load_settings(ctx.env);
  if (!loaded) return std::unexpected(loaded.error());
  loaded->minimize_on_launch = *minimize;
  // A larger request is lowered to the cap without an error, so a later settings_get may return
  // less than was sent.
  loaded->bandwidth_mbps = std::min(*bandwidth, settings::kMaxBandwidthMbps);
  loaded->auto_update = *auto_update;
  loaded->close_to_tray = *close_to_tray;
  if (auto saved = save_settings(ctx.env, *loaded); !saved) return std::unexpected(saved.error());
  return Json(nullptr);
}

CommandResult settings_set_install_dir(CommandContext& ctx, const Json& args) {
  ArgReader in("settings_set_install_dir", args);
  auto dir = in.required("dir", read_string);
  if (!dir) return std::unexpected(dir.error());
  // Refused before anything is loaded or saved, so the folder does not change under an active run.
  if (ctx.launcher.run_active()) return std::unexpected(std::string("busy"));

  auto loaded = load_settings(ctx.env);
  if (!loaded) return std::unexpected(loaded.error());
  loaded->install_dir = std::filesystem::path(*dir);
  if (auto saved = save_settings(ctx.env, *loaded); !saved) return std::unexpected(saved.error());

  // The record describes the old folder.
  auto records = settings::records_file(ctx.env);
  if (!records) return std::unexpected(records.error());
  std::error_code ec;
  // Removing a record that does not exist sets no error, so a first choice of folder succeeds. The
  // new folder is already saved by now: a failure here reports an error but does not restore the
  // old one.
  std::filesystem::remove(*records, ec);
  if (ec) return std::unexpected(settings::disk_error(ec.message()));
  return Json(nullptr);
}

}  // namespace launcher::commands
