#include "lib/app.hpp"

#include <atomic>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "build_config.hpp"
#include "lib/commands.hpp"
#include "lib/launcher.hpp"
#include "base/log.hpp"
#include "lib/log_setup.hpp"
#include "lib/tasks.hpp"
#include "lib/update_service.hpp"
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

void start_engine(const Result<settings::UserFolders>& folders) {
  log::info(std::string("launcher ") + build::kVersion + " started");
  if (std::string_view(build::kUpdatePublicKey).empty()) log::info("updater: off (this build has no update key)");
  if (folders) {
    if (!folders->local) log::warn("no local data folder: " + folders->local.error().log_line());
    settings::settle_install_dir(*folders);
  } else {
    log::warn("no per-user folders: " + folders.error().log_line());
  }
}

bool minimized_requested(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] != nullptr && std::string_view(argv[i]) == "--minimized") return true;
  }
  return false;
}

// The window's reasons are texts, for its log lines and the page: what failed, as logged.
static Error as_reason(Error error) { return Error::text(error.log_line()); }

static Result<std::filesystem::path> view_storage(const Result<settings::UserFolders>& folders) {
  return TRY(folders).view_storage().transform_error(as_reason);
}

// Read at each close, so a change on the settings page counts at once.
static bool close_to_tray(const Result<settings::UserFolders>& folders) {
  return !folders || settings::load_settings(*folders).close_to_tray;
}

int run(int argc, char** argv, const ShellFactory& make_shell) {
  // Asked by the publishing script, which signs the version the program itself names.
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("duskhollow %s\n", build::kVersion);
    return 0;
  }
  // Asked by the same script, and by the launcher that is about to install this program: a
  // build for another site or key, or with test hooks, must not reach the players.
  if (argc == 2 && std::string_view(argv[1]) == "--build-info") {
    std::printf("%s\n", update::build_facts_json(this_build_facts()).dump().c_str());
    return 0;
  }
  const auto& env = platform::process_environment();
  const auto folders = settings::find_user_folders(env);
  init_log_for_user(folders, log::Console::Stdout);
  // Before the window: what an earlier update left goes even when no view can be made. A setup
  // program that takes over (Windows) replaces our files: the launcher ends now, through the
  // shell once there is one (its icon and view go first).
  std::atomic<DesktopShell*> shell_for_updates{nullptr};
  UpdateService updates(build_updater_config(), [&shell_for_updates] {
    if (DesktopShell* shell = shell_for_updates.load()) return shell->quit_from_any_thread(0);
    end_process(0);
  });
  updates.remove_stale_files();
  auto shell = make_shell();
  if (!shell) return fatal(shell.error().log_line());
  DesktopShell& desktop = **shell;
  shell_for_updates = &desktop;

  Launcher launcher;
  TaskRuntime tasks;
  CommandTable table({launcher, env, folders, desktop.events(), &desktop}, tasks);

  WindowPolicy policy{
      .close_to_tray = [&folders] { return close_to_tray(folders); },
      .view_storage = view_storage(folders),
      .run_active = [&launcher] { return launcher.run_active(); },
      .cancel_run = [&launcher] { launcher.cancel->store(true); },
      .removed_files = [&folders]() -> Result<std::filesystem::path> {
        auto found = TRY(folders.transform_error(as_reason));
        return TRY(settings::install_dir(found, settings::load_settings(found)).transform_error(as_reason)) / "Removed files";
      },
  };
  if (auto built = desktop.build_main_window(table, std::move(policy), updates); !built) return fatal(built.error().log_line());
  start_engine(folders);
  if (minimized_requested(argc, argv)) desktop.minimize_main_window();
  if (auto tray = desktop.build_tray(); !tray) return fatal("tray icon: " + tray.error().log_line());
  int code = desktop.run_event_loop();
  updates.stop();  // a half-received update file is removed, not left beside the program
  end_process(code);
}

}  // namespace launcher
