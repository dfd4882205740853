/*
 * Checks the arguments of the game commands, then answers each call with the not-built error.
 * Nothing is started, read from disk or written. An argument error comes first, so a malformed
 * call is told apart from a well-formed one.
 */
#include "lib/args.hpp"
#include "lib/command_bodies.hpp"
#include "lib/not_built.hpp"

namespace launcher::commands {

CommandResult game_launch(CommandContext&, const Json& args) {
  ArgReader in("game_launch", args);
  auto manifest = in.required("manifest", read_any);
  if (!manifest) return std::unexpected(manifest.error());
  // These may be absent; a value that read_string refuses ends the call, and accepted values are
  // dropped.
  for (auto key : {"ticket", "account", "locale"}) {
    auto value = in.optional(key, read_string);
    if (!value) return std::unexpected(value.error());
  }
  return std::unexpected(not_built("game_launch"));
}

CommandResult game_options_get(CommandContext&, const Json&) {
  return std::unexpected(not_built("game_options_get"));
}

CommandResult game_options_set(CommandContext&, const Json& args) {
  ArgReader in("game_options_set", args);
  auto options = in.required("options", read_any);
  if (!options) return std::unexpected(options.error());
  return std::unexpected(not_built("game_options_set"));
}

}  // namespace launcher::commands
