/*
 * Answers with the joined tail of the user's logs as one string.
 */
#include "lib/commands/command_bodies.hpp"
#include "lib/support_log.hpp"

namespace launcher::commands {

Result<Json> support_log(CommandContext& ctx, const Json&) {
  return Json(collect_log_tail(TRY(TRY(ctx.folders).logs())));
}

}  // namespace launcher::commands
