/*
 * Picks the log folder, passing an empty path when none is known.
 */
#include "lib/log_setup.hpp"

namespace launcher {

void init_log_for_user(const Result<settings::UserFolders>& folders, log::Console console) {
  log::init(folders && folders->local ? *folders->logs() : std::filesystem::path(), console);
}

}  // namespace launcher
