#pragma once
#include <string>
#include <vector>

#include "base/error.hpp"

namespace launcher::shell {

// Replaces this process with a fresh start of the same program and arguments; returns only
// on failure.
Result<void> restart_process(const std::vector<std::string>& arguments);

// This program's own file; a failure is the text the page shows.
Result<std::string> program_path();

}  // namespace launcher::shell
