#include "lib/args.hpp"
#include "lib/commands/command_bodies.hpp"

namespace launcher::commands {

Result<Json> tray_set_labels(CommandContext& ctx, const Json& args) {
  ArgReader in("tray_set_labels", args);
  auto open = TRY(in.required("open", read_string));
  auto quit = TRY(in.required("quit", read_string));
  // The headless runner has no tray to rename.
  if (ctx.shell == nullptr) return Json();
  TRY(ctx.shell->set_tray_labels(open, quit));
  return Json();
}

}  // namespace launcher::commands
