/*
 * Reads and changes the user's stored settings for the page. Each setter checks its arguments
 * first, then loads the stored settings, changes its own fields and saves the whole, so the fields
 * of the other setters survive. Nothing is kept between calls. Moving the install folder also
 * drops the install record and must not overlap a run.
 */
#include "install/sync.hpp"
#include "lib/args.hpp"
#include "lib/commands/command_bodies.hpp"
#include "lib/wine.hpp"
#include "platform/files.hpp"
#include "settings/settings.hpp"

namespace launcher::commands {

using settings::load_settings;
using settings::save_settings;

Result<Json> settings_get(CommandContext& ctx, const Json&) {
  const auto& folders = TRY(ctx.folders);
  auto loaded = load_settings(folders);
  Json answer = Json::object();
  // A folder that path_json cannot express fails the whole answer, not just this key.
  answer["installDir"] = TRY(path_json(TRY(settings::install_dir(folders, loaded))));
  answer["minimizeOnLaunch"] = loaded.minimize_on_launch;
  answer["bandwidthMbps"] = loaded.bandwidth_mib_per_s;
  answer["autoUpdate"] = loaded.auto_update;
  answer["closeToTray"] = loaded.close_to_tray;
  return answer;
}

// All four values are required and read before anything is loaded, so one bad argument leaves the
// stored settings as they were.
Result<Json> settings_set_options(CommandContext& ctx, const Json& args) {
  ArgReader in("settings_set_options", args);
  auto minimize = TRY(in.required("minimizeOnLaunch", read_bool));
  auto bandwidth = TRY(in.required("bandwidthMbps", read_u32));
  auto auto_update = TRY(in.required("autoUpdate", read_bool));
  auto close_to_tray = TRY(in.required("closeToTray", read_bool));

  const auto& folders = TRY(ctx.folders);
  auto loaded = load_settings(folders);
  loaded.minimize_on_launch = minimize;
  // Too large a value is lowered to the limit, not refused: kMaxBandwidthMibPerS + 1 is stored as
  // kMaxBandwidthMibPerS, and 0 stays 0.
  loaded.bandwidth_mib_per_s = std::min(bandwidth, settings::kMaxBandwidthMibPerS);
  loaded.auto_update = auto_update;
  loaded.close_to_tray = close_to_tray;
  TRY(save_settings(folders, loaded));
  return Json(nullptr);
}

// run_active covers runs of this process, the run lock those of others. The lock is held until
// return, over both the save and the removal of the record.
Result<Json> settings_set_install_dir(CommandContext& ctx, const Json& args) {
  ArgReader in("settings_set_install_dir", args);
  auto dir = TRY(in.required("dir", read_string));
  if (ctx.launcher.run_active()) return fail(Code::Busy);

  // A relative folder would follow the launcher's working folder wherever it is started from.
  auto folder = platform::utf8_path(dir);
  if (!folder.is_absolute()) return std::unexpected(Error::disk("not an absolute folder: " + dir));
  const auto& folders = TRY(ctx.folders);
  // A run of another launcher or runner writes the record this removes.
  auto run_lock = TRY(install::take_run_lock(folders.records_file()));
  auto loaded = load_settings(folders);
  loaded.install_dir = std::move(folder);
  TRY(save_settings(folders, loaded));

  // The record describes the old folder.
  std::error_code ec;
  // A record that does not exist is no error here: remove leaves `ec` clear, so choosing a folder
  // before any install succeeds.
  std::filesystem::remove(folders.records_file(), ec);
  if (ec) return std::unexpected(Error::disk(folders.records_file(), ec));
  return Json(nullptr);
}

}  // namespace launcher::commands

namespace launcher::commands {

Result<Json> settings_get_wine(CommandContext& ctx, const Json&) {
  return wine::wine_status(ctx.env, load_settings(TRY(ctx.folders)));
}

// Leaving `command` out clears the stored choice, since the empty optional is saved as it is. The
// answer is the status worked out from the new settings, as settings_get_wine would give it.
Result<Json> settings_set_wine(CommandContext& ctx, const Json& args) {
  ArgReader in("settings_set_wine", args);
  auto command = TRY(in.optional("command", read_string));
  if (command && !wine::acceptable_command(*command)) {
    return std::unexpected(Error::argument(in.invalid("command", "an absolute path or a command name")));
  }
  const auto& folders = TRY(ctx.folders);
  auto loaded = load_settings(folders);
  loaded.wine_command = std::move(command);
  TRY(save_settings(folders, loaded));
  return wine::wine_status(ctx.env, loaded);
}

}  // namespace launcher::commands
