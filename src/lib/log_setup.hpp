#pragma once
#include "base/error.hpp"
#include "base/log.hpp"
#include "settings/settings.hpp"

namespace launcher {

// Sets up the process-wide log in the user's log folder; console only when the folders are unknown.
void init_log_for_user(const Result<settings::UserFolders>& folders, log::Console console);

}  // namespace launcher
