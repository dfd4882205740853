/*
 * Declares page commands as functions that take the shared context and the JSON arguments and
 * return a CommandResult, which is already in the page's form: a JSON value or an error string.
 * The string no longer carries the Error's log line.
 */
#pragma once
// The body of each command, argument reading included. Each module's commands live beside it.
#include "lib/commands.hpp"

namespace launcher::commands {

CommandResult game_check(CommandContext& ctx, const Json& args);
CommandResult game_sync(CommandContext& ctx, const Json& args);
CommandResult game_cancel(CommandContext& ctx, const Json& args);
CommandResult game_launch(CommandContext& ctx, const Json& args);
CommandResult game_options_get(CommandContext& ctx, const Json& args);
CommandResult game_options_set(CommandContext& ctx, const Json& args);
CommandResult settings_get(CommandContext& ctx, const Json& args);
CommandResult settings_set_options(CommandContext& ctx, const Json& args);
CommandResult settings_set_install_dir(CommandContext& ctx, const Json& args);
CommandResult tray_set_labels(CommandContext& ctx, const Json& args);
CommandResult support_log(CommandContext& ctx, const Json& args);

}  // namespace launcher::commands
