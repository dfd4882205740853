#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/error.hpp"
#include "lib/event_sink.hpp"

namespace launcher {
class UpdateService;
}

namespace launcher::shell {

// The toolkit's half of the page's shell operations: what each desktop does its own way. The
// operations table (shell_operations.hpp) reads the arguments, applies the rules every system
// shares and calls these on the main thread. A failure is an Error::text, which the page is
// shown as it is.
class ShellHost {
 public:
  virtual ~ShellHost() = default;

  virtual EventSink& events() = 0;
  virtual UpdateService& updates() = 0;

  // The main window, labelled "main".
  virtual void minimize_main_window() = 0;
  virtual void request_close() = 0;
  virtual void start_dragging() = 0;
  virtual void toggle_maximize() = 0;
  // The page has drawn its first frame: a window that draws a start picture of its own until
  // then lets the view show.
  virtual void page_drawn() {}

  // Hands an address to the system's default handler. The table has applied the opener rule
  // (opener_rule.hpp): only what it allowed, as it rewrote it, arrives here.
  virtual Result<void> open_url(const std::string& url) = 0;
  // The same, answered through `done` on the main thread, at once or later: a desktop whose
  // handler may run a loop of its own keeps it out of the view's message event.
  virtual void open_url_then(const std::string& url, std::function<void(Result<void>)> done) {
    done(open_url(url));
  }
  virtual Result<void> show_notification(const std::string& title, const std::string& body) = 0;
  virtual Result<bool> autostart_enabled() = 0;
  virtual Result<void> enable_autostart() = 0;
  virtual Result<void> disable_autostart() = 0;
  // A native folder chooser; `done` gets the chosen folder, or nothing when the user cancels.
  virtual void pick_folder(const std::string& title, const std::optional<std::string>& start,
                           std::function<void(std::optional<std::string>)> done) = 0;
  // A native file chooser, where the page may ask for one (Linux: the Wine command). `done` gets
  // the chosen file, or nothing when the user cancels. Fails, without calling `done`, on
  // desktops that have none.
  virtual Result<void> pick_file(const std::string& title, const std::optional<std::string>& start,
                                 std::function<void(std::optional<std::string>)> done) {
    (void)title, (void)start, (void)done;
    return std::unexpected(Error::text("dialog: only folders can be picked"));
  }
  // Shows the folder where runs set files aside in the desktop's file manager.
  virtual Result<void> open_removed_files() {
    return std::unexpected(Error::text("opener: folders cannot be opened on this desktop"));
  }
  // Starts the program again and ends this process; returns on failure, saying why, or with
  // nothing where the process ends once the event loop has.
  virtual Result<void> restart() = 0;

  // Test builds: the tray menu and the folder chooser, used as the player would.
  virtual Result<std::pair<std::string, std::string>> tray_labels() = 0;
  virtual void activate_tray_item(std::string_view id) = 0;
  virtual Result<void> answer_folder_chooser(const std::optional<std::string>& folder) = 0;
  virtual Result<void> answer_file_chooser(const std::string& file) {
    (void)file;
    return std::unexpected(Error::text("no file chooser is open"));
  }
};

}  // namespace launcher::shell
