#include "lib/app.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "build_config.hpp"
#include "lib/commands.hpp"
#include "lib/launcher.hpp"
#include "lib/log.hpp"
#include "lib/tasks.hpp"
#include "settings/settings.hpp"

namespace launcher {
namespace {

int fatal(const std::string& reason) {
  std::string message = "error while running application: " + reason;
  log::error(message);
  std::fprintf(stderr, "duskhollow: %s\n", message.c_str());
  return 1;
}

// Quitting never waits for a running check or sync: they stop where they are.
[[noreturn]] void end_process(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace

void start_engine(const platform::Environment& env) {
  log::info(std::string("launcher ") + build::kVersion + " started");
  settings::settle_install_dir(env);
}

bool minimized_requested(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] != nullptr && std::string_view(argv[i]) == "--minimized") return true;
  }
  return false;
}

int run(int argc, char** argv, const platform::ShellFactory& make_shell) {
  const auto& env = platform::process_environment();
  (void)log::init_for_user(env, log::Console::Stdout);
  auto shell = make_shell();
  if (!shell) return fatal(shell.error());
  platform::DesktopShell& desktop = **shell;

  Launcher launcher;
  TaskRuntime tasks;
  CommandTable table({launcher, env, desktop.events(), &desktop}, tasks);

  if (auto built = desktop.build_main_window(table); !built) return fatal(built.error());
  start_engine(env);
  if (minimized_requested(argc, argv)) desktop.minimize_main_window();
  if (auto tray = desktop.build_tray(); !tray) return fatal("tray icon: " + tray.error());
  end_process(desktop.run_event_loop());
}

}  // namespace launcher
