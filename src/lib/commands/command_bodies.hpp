/*
 * Declares the command functions that the dispatch table points to. They share one signature,
 * since the table holds plain function pointers, and return a Result<Json> so that an Error
 * reaches answer_call whole, to be logged and turned into the page's string there. A new command
 * also needs a table entry, or dispatch will not find it.
 */
#pragma once
// The body of each command, argument reading included.
#include "lib/commands.hpp"

namespace launcher::commands {

Result<Json> game_check(CommandContext& ctx, const Json& args);
Result<Json> game_sync(CommandContext& ctx, const Json& args);
Result<Json> game_cancel(CommandContext& ctx, const Json& args);
Result<Json> game_launch(CommandContext& ctx, const Json& args);
Result<Json> game_options_get(CommandContext& ctx, const Json& args);
Result<Json> game_options_set(CommandContext& ctx, const Json& args);
Result<Json> settings_get(CommandContext& ctx, const Json& args);
Result<Json> settings_set_options(CommandContext& ctx, const Json& args);
Result<Json> settings_set_install_dir(CommandContext& ctx, const Json& args);
Result<Json> settings_get_wine(CommandContext& ctx, const Json& args);
Result<Json> settings_set_wine(CommandContext& ctx, const Json& args);
Result<Json> tray_set_labels(CommandContext& ctx, const Json& args);
Result<Json> support_log(CommandContext& ctx, const Json& args);

// The install folder as the settings name it now.
Result<std::filesystem::path> current_install_dir(const CommandContext& ctx);

}  // namespace launcher::commands
