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
  std::function<void(const std::string& what)> page_ended;  // the page's process ended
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
  void reload();
  void focus();
  // Hands an answer's text to the page's bridge script.
  void post(const std::string& json);

 private:
  WebView(HWND parent, ViewOptions options, ViewEvents events);
  HRESULT on_environment(HRESULT result, ICoreWebView2Environment* environment);
  HRESULT on_controller(HRESULT result, ICoreWebView2Controller* controller);
  void configure();

  HWND parent_;
  ViewOptions options_;
  ViewEvents events_;
  HMODULE loader_ = nullptr;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
};

}  // namespace launcher::shell
