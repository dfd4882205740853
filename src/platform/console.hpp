#pragma once
#include <atomic>
#include <string>
#include <vector>

namespace launcher::platform {

// The command line as UTF-8 (on Windows from the wide command line: argv is in the ANSI code
// page there), without the program's name.
std::vector<std::string> command_arguments(int argc, char** argv);

// Standard input and output carry bytes as they are: no CR LF translation on Windows.
void binary_standard_streams();

// Raises `flag` when the user or the system asks the process to stop (SIGINT and SIGTERM;
// Ctrl+C, Ctrl+Break and the console closing on Windows). The flag must outlive the process.
void raise_on_stop_request(std::atomic<bool>* flag);

}  // namespace launcher::platform
