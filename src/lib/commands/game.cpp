#include "install/check.hpp"
#include "install/sync.hpp"
#include "lib/args.hpp"
#include "platform/environment.hpp"
#include "lib/commands/command_bodies.hpp"
#include "settings/settings.hpp"

namespace launcher::commands {

Result<std::filesystem::path> current_install_dir(const CommandContext& ctx) {
  const auto& folders = TRY(ctx.folders);
  return settings::install_dir(folders, settings::load_settings(folders));
}

Result<Json> game_check(CommandContext& ctx, const Json& args) {
  ArgReader in("game_check", args);
  auto manifest = TRY(in.required("manifest", install::read_manifest));
  auto dir = TRY(current_install_dir(ctx));
  // The line above has already returned if the folders failed, so they can be dereferenced here.
  return install::check_install(dir, ctx.folders->records_file(), manifest);
}

namespace {

// Test builds may trust one more authority, the one a test server's certificate comes from;
// verification stays on. The variable is taken away at once, so the game never sees it.
platform::TransferOptions transfer_options() {
  platform::TransferOptions options;
#ifdef DUSKHOLLOW_TEST_HOOKS
  static const std::optional<std::string> authority = [] {
    auto file = platform::process_environment().get("DUSKHOLLOW_TEST_CA_FILE");
    platform::remove_process_variable("DUSKHOLLOW_TEST_CA_FILE");
    return file && !file->empty() ? file : std::nullopt;
  }();
  options.ca_file = authority;
#endif
  return options;
}

}  // namespace

Result<Json> game_sync(CommandContext& ctx, const Json& args) {
  ArgReader in("game_sync", args);
  auto manifest = TRY(in.required("manifest", install::read_manifest));
  auto verify = TRY(in.required("verify", read_bool));

  RunGuard guard(ctx.launcher);
  if (!guard.owned()) return fail(Code::Busy);
  ctx.launcher.cancel->store(false);
  const auto& folders = TRY(ctx.folders);
  auto loaded = settings::load_settings(folders);
  install::SyncContext run{
      .dir = TRY(settings::install_dir(folders, loaded)),
      .records_file = folders.records_file(),
      .bandwidth_mib_per_s = loaded.bandwidth_mib_per_s,
      .progress = [&events = ctx.events](const Json& payload) { events.emit("install-progress", payload); },
      .cancel = ctx.launcher.cancel,
      .transfer = transfer_options(),
  };
  TRY(install::sync_install(run, manifest, verify));
  return Json(nullptr);
}

// Never waits and never fails: a run sees the flag at its next check.
Result<Json> game_cancel(CommandContext& ctx, const Json&) {
  ctx.launcher.cancel->store(true);
  return Json(nullptr);
}

}  // namespace launcher::commands
