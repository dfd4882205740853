/*
 * Bridges launcher commands to the install engine: arguments are read first, then the work runs,
 * and errors are passed back unchanged. Sync and cancel share one atomic flag.
 */
#include "install/check.hpp"
#include "install/sync.hpp"
#include "lib/args.hpp"
#include "lib/command_bodies.hpp"

namespace launcher::commands {

CommandResult game_check(CommandContext& ctx, const Json& args) {
  ArgReader in("game_check", args);
  auto manifest = in.required("manifest", install::read_manifest);
  if (!manifest) return std::unexpected(manifest.error());
  return install::check_install(ctx.env, *manifest);
}

CommandResult game_sync(CommandContext& ctx, const Json& args) {
  ArgReader in("game_sync", args);
  auto manifest = in.required("manifest", install::read_manifest);
  if (!manifest) return std::unexpected(manifest.error());
  auto verify = in.required("verify", read_bool);
  if (!verify) return std::unexpected(verify.error());

  RunGuard guard(ctx.launcher);
  // Arguments are checked before this, so a malformed call reports its own error even during
  // another run.
  if (!guard.owned()) return std::unexpected(std::string("busy"));
  // Cleared only after ownership is settled; doing it earlier would let a refused call erase the
  // cancel meant for the active run.
  ctx.launcher.cancel->store(false);
  install::SyncContext run{ctx.env, ctx.events, ctx.launcher.cancel, {}};
  auto done = install::sync_install(run, *manifest, *verify);
  if (!done) return std::unexpected(done.error());
  return Json(nullptr);
}

// Never waits and never fails: a run sees the flag at its next check.
CommandResult game_cancel(CommandContext& ctx, const Json&) {
  ctx.launcher.cancel->store(true);
  return Json(nullptr);
}

}  // namespace launcher::commands
