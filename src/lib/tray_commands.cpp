#include "lib/args.hpp"
#include "lib/command_bodies.hpp"
#include "lib/not_built.hpp"

namespace launcher::commands {

CommandResult tray_set_labels(CommandContext&, const Json& args) {
  ArgReader in("tray_set_labels", args);
  auto open = in.required("open", read_string);
  if (!open) return std::unexpected(open.error());
  auto quit = in.required("quit", read_string);
  if (!quit) return std::unexpected(quit.error());
  return std::unexpected(not_built("tray_set_labels"));
}

}  // namespace launcher::commands
