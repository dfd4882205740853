#pragma once
#include <expected>
#include <string>
#include <vector>

namespace launcher::shell {

// Replaces this process with a fresh start of the same program and arguments; returns only
// on failure.
std::string restart_process(const std::vector<std::string>& arguments);

// This program's own file.
std::expected<std::string, std::string> program_path();

}  // namespace launcher::shell
