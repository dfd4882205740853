#include "lib/args.hpp"
#include "lib/command_bodies.hpp"
#include "lib/not_built.hpp"

namespace launcher::commands {

CommandResult game_check(CommandContext&, const Json& args) {
  ArgReader in("game_check", args);
  auto manifest = in.required("manifest", read_any);
  if (!manifest) return std::unexpected(manifest.error());
  return std::unexpected(not_built("game_check"));
}

CommandResult game_sync(CommandContext&, const Json& args) {
  ArgReader in("game_sync", args);
  auto manifest = in.required("manifest", read_any);
  if (!manifest) return std::unexpected(manifest.error());
  auto verify = in.required("verify", read_bool);
  if (!verify) return std::unexpected(verify.error());
  return std::unexpected(not_built("game_sync"));
}

// Never waits and never fails: a run sees the flag at its next check.
CommandResult game_cancel(CommandContext& ctx, const Json&) {
  ctx.launcher.cancel->store(true);
  return Json(nullptr);
}

}  // namespace launcher::commands
