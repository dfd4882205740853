#pragma once

namespace launcher {

// The headless runner: the same command table without a window, for scripts, support and tests.
int ctl_main(int argc, char** argv);

}  // namespace launcher
