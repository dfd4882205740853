#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "platform/environment.hpp"

// What starting a Windows program takes on this system: nothing on Windows, Wine elsewhere.
namespace launcher::platform {

// True where a Windows program can only start through Wine (Linux), false on Windows.
bool windows_programs_need_wine();

// Whether the file begins as a Windows program does: a DOS header ("MZ") whose e_lfanew field
// points at the PE signature ("PE\0\0"). A file that cannot be read is not one.
bool is_windows_program(const std::filesystem::path& file);

// The first regular file named `name` that this user may run, in the folders of PATH in order
// (an empty entry is the working folder, as the shell has it). Nothing when none is found.
std::optional<std::filesystem::path> find_on_path(std::string_view name, const Environment& env);

// Whether `program` is a regular file (links followed) that this user may run.
bool runnable_file(const std::filesystem::path& program);

// The first line `program --version` writes to its standard output, read within `limit`; the
// program and whatever it started are stopped then. Fails with a reason for the log.
Result<std::string> program_version(const std::filesystem::path& program, std::chrono::milliseconds limit);

}  // namespace launcher::platform
