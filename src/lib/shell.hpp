#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/error.hpp"
#include "lib/commands.hpp"
#include "lib/event_sink.hpp"
#include "lib/window_shell.hpp"

namespace launcher {

class UpdateService;

// What the window takes from the user's settings (read at each use, never cached) and folders.
struct WindowPolicy {
  std::function<bool()> close_to_tray = [] { return true; };
  // The view's own storage, the login among it; the reason when the user's folders are unknown.
  Result<std::filesystem::path> view_storage = std::unexpected(Error::text("no folder given"));
  // Whether an install or repair run is under way, and the request that stops it at its next
  // check: quitting stops the run first, so that what it received stays in its partial files.
  std::function<bool()> run_active = [] { return false; };
  std::function<void()> cancel_run = [] {};
  // The folder where runs set aside the files that do not belong to the client, in the install
  // folder of the moment; the reason when it cannot be told.
  std::function<Result<std::filesystem::path>()> removed_files = [] {
    return Result<std::filesystem::path>(std::unexpected(Error::text("no folder given")));
  };
};

// The desktop shell: the main window with its embedded page, the bridge between page and
// commands, the tray icon and the event loop. Everything but `events()` belongs to the thread
// that runs the loop.
class DesktopShell : public WindowShell {
 public:
  // Where commands send events; callable from any thread, delivered on the loop's thread.
  virtual EventSink& events() = 0;
  // Creates the window labelled "main" and loads the page; page calls go to `commands`, and
  // shell:updater.* to `updates`; both must outlive the shell's loop.
  virtual Result<void> build_main_window(CommandTable& commands, WindowPolicy policy,
                                         UpdateService& updates) = 0;
  // The tray icon and its menu; the last step of start-up.
  virtual Result<void> build_tray() = 0;
  // Shows, unminimises and focuses the main window; each step's failure is ignored.
  virtual void show_main_window() = 0;
  // Runs until the application exits; answers the exit code.
  virtual int run_event_loop() = 0;
  // Ends the application from any thread (a setup program took over): where the shell has its
  // own way, as its tray's "quit" does, so nothing of it is left behind; else at once.
  virtual void quit_from_any_thread(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
};

using ShellFactory = std::function<Result<std::unique_ptr<DesktopShell>>()>;

// The shell of this system (GTK + WebKitGTK on Linux, WebView2 on Windows), defined by the
// shell module. Registers the shell's facilities; fails when the toolkit cannot start (no
// display, for one).
Result<std::unique_ptr<DesktopShell>> make_desktop_shell(int argc, char** argv);

}  // namespace launcher
