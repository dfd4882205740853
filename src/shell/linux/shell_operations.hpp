#pragma once
#include "shell/linux/bridge.hpp"

namespace launcher::shell {

class GtkShell;

// Once per process, before the window: the desktop facilities that need set-up (notifications).
void register_facilities();

// The "shell:<facility>.<operation>" table of the page; see docs/bridge.md.
ShellOperation shell_operations(GtkShell& shell);

}  // namespace launcher::shell
