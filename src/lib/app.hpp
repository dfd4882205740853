#pragma once
#include "settings/settings.hpp"
#include "lib/shell.hpp"

namespace launcher {

// The launcher's entry: start-up, the window's event loop, the exit code.
int run(int argc, char** argv, const ShellFactory& make_shell);

// The engine's part of the start-up hook: the start line, then the game folder settled once.
void start_engine(const Result<settings::UserFolders>& folders);

// True when an argument is exactly "--minimized", in any position.
bool minimized_requested(int argc, char** argv);

}  // namespace launcher
