#pragma once

namespace launcher {

// The launcher's entry: start-up, the window's event loop, the exit code.
int run(int argc, char** argv);

}  // namespace launcher
