#pragma once
#include <windows.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "lib/shell.hpp"
#include "shell/common/bridge.hpp"
#include "shell/common/shell_host.hpp"
#include "shell/common/window_rules.hpp"
#include "shell/windows/tray.hpp"
#include "shell/windows/web_view.hpp"

namespace launcher::shell {

// The Windows desktop shell: a frameless Win32 window holding a WebView2 view, and a
// notification-area icon.
class WinShell final : public DesktopShell, public ShellHost {
 public:
  // `instance_mutex`: the claim on the user's session (instance.hpp), or null.
  WinShell(HINSTANCE instance, std::vector<std::string> arguments, HANDLE instance_mutex);
  ~WinShell() override;

  // DesktopShell
  EventSink& events() override { return events_; }
  Result<void> build_main_window(CommandTable& commands, WindowPolicy policy,
                                 UpdateService& updates) override;
  Result<void> build_tray() override;
  void show_main_window() override;
  int run_event_loop() override;
  void quit_from_any_thread(int code) override;
  void minimize_main_window() override;
  Result<void> set_tray_labels(const std::string& open, const std::string& quit) override;

  // ShellHost
  UpdateService& updates() override { return *updates_; }
  void request_close() override;
  void start_dragging() override;
  void toggle_maximize() override;
  Result<void> open_url(const std::string& url) override;
  Result<void> open_removed_files() override;
  void open_url_then(const std::string& url, std::function<void(Result<void>)> done) override;
  Result<void> show_notification(const std::string& title, const std::string& body) override;
  Result<bool> autostart_enabled() override;
  Result<void> enable_autostart() override;
  Result<void> disable_autostart() override;
  void pick_folder(const std::string& title, const std::optional<std::string>& start,
                   std::function<void(std::optional<std::string>)> done) override;
  Result<void> restart() override;
  Result<std::pair<std::string, std::string>> tray_labels() override;
  void activate_tray_item(std::string_view id) override;
  Result<void> answer_folder_chooser(const std::optional<std::string>& folder) override;

  // Runs `work` on the loop's thread, from any thread.
  void post(std::function<void()> work);
  void quit(int code);
  void on_quit_timer();

 private:
  class MainThreadEvents final : public EventSink {
   public:
    // Only stores the reference, so it can be built from `*this` while WinShell's other members
    // are still being constructed.
    explicit MainThreadEvents(WinShell& shell) : shell_(shell) {}
    void emit(std::string_view event, const Json& payload) override;

   private:
    WinShell& shell_;
  };

  static LRESULT CALLBACK main_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK dispatch_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // build_main_window() in its steps, as the Linux shell names them.
  Result<void> start_view(CommandTable& commands);
  Result<void> create_window();
  void show_window();
  LRESULT on_main_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  bool on_session_message(UINT message, WPARAM wparam);
  void on_close();
  void run_posted();
  void on_page_failed();
  void on_browser_ended();
  void give_up(const std::string& reason, const std::string& text);
  void place_window(HMONITOR monitor, UINT dpi, const POINT* at);
  void make_instance_window();
  void release_instance();
  void close_down();

  HINSTANCE instance_;
  std::vector<std::string> arguments_;
  WindowPolicy policy_;
  UpdateService* updates_ = nullptr;
  MainThreadEvents events_{*this};
  std::unique_ptr<BridgeProtocol> bridge_;
  std::unique_ptr<WebView> view_;
  std::unique_ptr<NotifyIcon> tray_;
  HWND window_ = nullptr;
  HWND dispatch_ = nullptr;  // message-only window that runs posted work
  HANDLE instance_mutex_ = nullptr;
  HWND instance_window_ = nullptr;  // where a later start and the setup program reach this one
  std::mutex posted_mutex_;
  std::deque<std::function<void()>> posted_;
  PageCrashes page_crashes_;
  int exit_code_ = 0;
  bool quitting_ = false;
  ULONGLONG quit_deadline_ = 0;  // a quit waits for the run under way until then
  std::atomic<bool> handed_over_ = false;  // a setup program took over: no restart of our own
  bool session_ending_ = false;  // the system asked to end the session: the view's end is no fault
  bool view_recreated_ = false;  // the browser process is brought back once
};

}  // namespace launcher::shell
