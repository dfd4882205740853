#pragma once
#include <filesystem>

#include "base/error.hpp"
#include "base/log.hpp"
#include "platform/environment.hpp"

namespace launcher {

// The log folder of the current user: the local data folder joined with "logs".
Result<std::filesystem::path> log_folder(const platform::Environment& env);

// Sets up the process-wide log in the user's log folder; console only when it cannot be resolved.
void init_log_for_user(const platform::Environment& env, log::Console console);

}  // namespace launcher
