/*
 * Passes new tray labels to the window shell and answers null, or the shell's error text. Both
 * labels are read before the shell is looked at, so a headless call with bad arguments still
 * fails.
 */
#include "lib/args.hpp"
#include "lib/command_bodies.hpp"

namespace launcher::commands {

CommandResult tray_set_labels(CommandContext& ctx, const Json& args) {
  ArgReader in("tray_set_labels", args);
  auto open = in.required("open", read_string);
  if (!open) return std::unexpected(open.error());
  auto quit = in.required("quit", read_string);
  if (!quit) return std::unexpected(quit.error());
  // The headless runner has no tray to rename.
  if (ctx.shell == nullptr) return Json();
  if (auto set = ctx.shell->set_tray_labels(*open, *quit); !set) return std::unexpected(set.error());
  return Json();
}

}  // namespace launcher::commands
