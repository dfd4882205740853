#include "lib/commands/command_bodies.hpp"
#include "lib/log_setup.hpp"
#include "lib/support_log.hpp"

namespace launcher::commands {

Result<Json> support_log(CommandContext& ctx, const Json&) {
  auto folder = TRY(log_folder(ctx.env));
  return Json(collect_log_tail(folder));
}

}  // namespace launcher::commands
