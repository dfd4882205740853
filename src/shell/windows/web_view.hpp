#pragma once
#include <windows.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "shell/windows/com.hpp"

namespace launcher::shell {

// Why the view cannot be had; the player is told what is missing and where to get it.
struct ViewFailure {
  enum class Kind { LoaderMissing, RuntimeMissing, RuntimeTooOld, StartFailed } kind;
  std::string detail;  // for the log
};

// What the view reports to the window; all on the window's thread.
struct ViewEvents {
  // A message of the page's main frame: its text, and the frame's address.
  std::function<void(const std::string& text, const std::string& source)> message;
  std::function<void()> new_document;
  std::function<void(ViewFailure)> failed;  // the environment or the view could not be made
  std::function<void()> page_ended;          // the page's process ended
  std::function<void()> browser_ended;       // the browser process ended: the view is closed
};

struct ViewOptions {
  std::filesystem::path program_folder;  // where WebView2Loader.dll lies
  std::filesystem::path user_data;        // the view's own storage
  std::string bridge_script;              // runs in the main frame before the page's scripts
  bool developer = false;                 // context menu and developer tools (test builds)
};

// The WebView2 view filling the main window, showing the embedded page under the app origin.
class WebView {
 public:
  // Checks the loader and the runtime now; the view itself is made asynchronously, and a
  // failure then arrives through `events.failed`.
  static std::expected<std::unique_ptr<WebView>, ViewFailure> create(HWND parent, ViewOptions options, ViewEvents events);
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  // The window the view fills; given before the loop runs, when the view is made.
  void set_parent(HWND parent) { parent_ = parent; }
  void fit(const RECT& bounds);
  // Hidden while the window is minimised or hidden: a child view gets no messages then.
  void set_visible(bool visible);
  // The page's zoom, so a window scaled down to fit its monitor keeps the page's layout.
  void set_zoom(double zoom);
  // The window moved: the view's pop-ups and accessibility follow it.
  void moved();
  void reload();
  void focus();
  // Hands an answer's text to the page's bridge script.
  void post(const std::string& json);
  // Closes the view; what the page still sends or is sent goes nowhere.
  void close();
  // After the browser process ended: a new environment and view, with the page loaded again.
  std::expected<void, ViewFailure> recreate();
  // The runtime moves the window by the page's `app-region: drag` itself.
  bool drags_by_itself() const { return drag_regions_; }

 private:
  using CreateEnvironment = decltype(&CreateCoreWebView2EnvironmentWithOptions);
  WebView(HWND parent, ViewOptions options, ViewEvents events);
  std::expected<void, ViewFailure> start();
  HRESULT on_environment(unsigned attempt, HRESULT result, ICoreWebView2Environment* environment);
  HRESULT on_controller(unsigned attempt, HRESULT result, ICoreWebView2Controller* controller);
  // configure() in its steps, in the order they run.
  void configure();
  void apply_settings();
  void lock_navigation();
  void refuse_windows_and_permissions();
  void receive_messages();
  void watch_processes();
  void serve_page_requests();
  void inject_bridge();
  void on_process_failed(ICoreWebView2ProcessFailedEventArgs* args);

  HWND parent_;
  ViewOptions options_;
  ViewEvents events_;
  HMODULE loader_ = nullptr;
  CreateEnvironment create_environment_ = nullptr;
  unsigned attempt_ = 0;  // completions of an environment given up on are ignored
  bool visible_ = true;
  double zoom_ = 1.0;
  bool drag_regions_ = false;
  ULONGLONG unresponsive_logged_ = 0;  // tick count of the last line about a page not answering
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
};

}  // namespace launcher::shell
