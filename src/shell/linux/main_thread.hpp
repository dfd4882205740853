#pragma once
#include <functional>

namespace launcher::shell {

// Runs `task` on the GTK main thread: at once when called there, else from the main loop.
void run_on_main(std::function<void()> task);

}  // namespace launcher::shell
