#include "shell/windows/win_shell.hpp"

#include <dwmapi.h>

#include <charconv>
#include <cstdio>

#include "base/log.hpp"
#include "build_config.hpp"
#include "lib/update_service.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "platform/self_update.hpp"
#include "platform/windows/system_error.hpp"
#include "shell/common/bridge_script.hpp"
#include "shell/common/opener_rule.hpp"
#include "shell/common/shell_operations.hpp"
#include "shell/windows/desktop.hpp"
#include "shell/windows/texts.hpp"

namespace launcher::shell {
namespace {

using platform::wide_text;

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr UINT kRunPosted = WM_APP + 1;
constexpr const wchar_t* kMainClass = L"DuskhollowMain";
constexpr const wchar_t* kDispatchClass = L"DuskhollowDispatch";
constexpr WORD kAppIcon = 1;  // the icon resource, in app/windows/duskhollow.rc
// A page process that keeps dying is not brought back for ever: the third end within a minute
// stops the launcher with a message instead of a window that flickers or stays blank.
constexpr std::size_t kCrashLimit = 3;
constexpr ULONGLONG kCrashWindowMs = 60'000;

// An answer to one bridge message: the page's script matches it to its call by number.
class WebViewReply final : public PendingReply {
 public:
  WebViewReply(WebView* view, std::uint64_t id) : view_(view), id_(id) {}

 protected:
  void deliver(const std::string& text) override {
    if (view_ != nullptr) view_->post(Json{{"id", id_}, {"text", text}}.dump(-1, ' ', false, Json::error_handler_t::replace));
  }

 private:
  WebView* view_;
  std::uint64_t id_;
};

void show_fatal(const std::string& text) {
  MessageBoxW(nullptr, wide_text(text).c_str(), wide_text(build::kProductName).c_str(),
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}

std::filesystem::path program_file() {
  auto program = platform::running_program();
  return program ? *program : std::filesystem::path();
}

}  // namespace

WinShell::WinShell(HINSTANCE instance, std::vector<std::string> arguments)
    : instance_(instance), arguments_(std::move(arguments)) {
  WNDCLASSEXW dispatch{};
  dispatch.cbSize = sizeof dispatch;
  dispatch.lpfnWndProc = &WinShell::dispatch_proc;
  dispatch.hInstance = instance_;
  dispatch.lpszClassName = kDispatchClass;
  RegisterClassExW(&dispatch);
  dispatch_ = CreateWindowExW(0, kDispatchClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance_, this);
}

WinShell::~WinShell() {
  tray_.reset();
  view_.reset();
  if (window_ != nullptr) DestroyWindow(window_);
  if (dispatch_ != nullptr) DestroyWindow(dispatch_);
}

void WinShell::MainThreadEvents::emit(std::string_view event, const Json& payload) {
  shell_.post([this, event = std::string(event), payload] {
    if (shell_.bridge_) shell_.bridge_->emit(event, payload);
  });
}

void WinShell::post(std::function<void()> work) {
  {
    std::lock_guard lock(posted_mutex_);
    posted_.push_back(std::move(work));
  }
  PostMessageW(dispatch_, kRunPosted, 0, 0);
}

void WinShell::run_posted() {
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(posted_mutex_);
      if (posted_.empty()) return;
      work = std::move(posted_.front());
      posted_.pop_front();
    }
    work();
  }
}

LRESULT CALLBACK WinShell::dispatch_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* shell = reinterpret_cast<WinShell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == kRunPosted && shell != nullptr) {
    shell->run_posted();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

std::expected<void, std::string> WinShell::build_main_window(CommandTable& commands, WindowPolicy policy,
                                                             UpdateService& updates) {
  policy_ = std::move(policy);
  updates_ = &updates;
  bridge_ = std::make_unique<BridgeProtocol>(commands, shell_operations(*this),
                                             [this](std::function<void()> work) { post(std::move(work)); });

  // The runtime first: without it there is no window to show, only the message saying why.
  ViewOptions options;
  options.program_folder = program_file().parent_path();
  options.bridge_script = bridge_script(bridge_->key(), BridgeTransport::WebView2);
#ifdef DUSKHOLLOW_TEST_HOOKS
  options.developer = true;
#endif
  // The view's storage (the login among it) is the launcher's own: never beside the program,
  // never the working folder.
  const auto& storage = policy_.view_storage;
  if (!storage || !platform::create_private_folder(storage->parent_path()) || !platform::create_private_folder(*storage)) {
    std::string why = "the view's folder cannot be made: " + (storage ? platform::path_text(*storage) : storage.error());
    show_fatal(view_failure_text(ViewFailure::Kind::StartFailed));
    return std::unexpected(why);
  }
  options.user_data = *storage;
  ViewEvents events;
  events.message = [this](const std::string& text, const std::string& source) {
    // "<number>\n<message>", the number being what the answer must carry back.
    auto line = text.find('\n');
    std::uint64_t id = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + std::min(line, text.size()), id);
    if (line == std::string::npos || ec != std::errc() || end != text.data() + line) return;
    bridge_->receive(std::string_view(text).substr(line + 1), source, std::make_shared<WebViewReply>(view_.get(), id));
  };
  events.new_document = [this] { bridge_->new_document(); };
  events.failed = [this](ViewFailure failure) { give_up(failure.detail, view_failure_text(failure.kind)); };
  events.page_ended = [this](const std::string& what) { on_page_failed(what); };
  auto view = WebView::create(nullptr, std::move(options), std::move(events));
  if (!view) {
    log::error("view: " + view.error().detail);
    show_fatal(view_failure_text(view.error().kind));
    return std::unexpected(view.error().detail);
  }
  view_ = std::move(*view);

  WNDCLASSEXW main{};
  main.cbSize = sizeof main;
  main.lpfnWndProc = &WinShell::main_proc;
  main.hInstance = instance_;
  main.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(kAppIcon));
  main.hIconSm = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(kAppIcon), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  main.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  main.hbrBackground = CreateSolidBrush(RGB(12, 10, 14));
  main.lpszClassName = kMainClass;
  if (RegisterClassExW(&main) == 0) return std::unexpected("cannot register the window class: " + platform::last_windows_error().message());
  // A caption for the system's minimise, restore and snap; the frame itself is drawn by the page.
  window_ = CreateWindowExW(WS_EX_APPWINDOW, kMainClass, wide_text(build::kProductName).c_str(),
                            WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT, CW_USEDEFAULT,
                            kWidth, kHeight, nullptr, nullptr, instance_, this);
  if (window_ == nullptr) return std::unexpected("cannot create the main window: " + platform::last_windows_error().message());
  // 1280 × 800 logical pixels on the monitor it opens on, centred in its work area.
  UINT dpi = GetDpiForWindow(window_);
  int width = MulDiv(kWidth, static_cast<int>(dpi), 96), height = MulDiv(kHeight, static_cast<int>(dpi), 96);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& area = monitor.rcWork;
  SetWindowPos(window_, nullptr, area.left + (area.right - area.left - width) / 2, area.top + (area.bottom - area.top - height) / 2,
               width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  // The system's shadow, and rounded corners where the system draws them (Windows 11).
  MARGINS shadow{0, 0, 0, 1};
  DwmExtendFrameIntoClientArea(window_, &shadow);
  DWORD corners = 2;  // DWMWCP_ROUND
  DwmSetWindowAttribute(window_, 33 /* DWMWA_WINDOW_CORNER_PREFERENCE */, &corners, sizeof corners);

  view_->set_parent(window_);
  ShowWindow(window_, SW_SHOWNORMAL);
  SetForegroundWindow(window_);
  return {};
}

std::expected<void, std::string> WinShell::build_tray() {
  HICON icon = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(kAppIcon), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  tray_ = std::make_unique<NotifyIcon>(window_, icon, [this](std::string_view id) {
    if (id == "open") show_main_window();
    if (id == "quit") quit(0);
  });
  // No notification area (no shell running): the launcher still runs, closing then minimises.
  if (!tray_->add()) log::warn("tray: no notification area; closing the window will minimise it");
  return {};
}

void WinShell::show_main_window() {
  if (window_ == nullptr) return;
  ShowWindow(window_, IsIconic(window_) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(window_);
  if (view_) view_->focus();
}

void WinShell::minimize_main_window() {
  if (window_ != nullptr) ShowWindow(window_, SW_MINIMIZE);
}

std::expected<void, std::string> WinShell::set_tray_labels(const std::string& open, const std::string& quit) {
  if (!tray_) return std::unexpected(std::string("the tray icon is not built"));
  tray_->set_labels(open, quit);
  return {};
}

int WinShell::run_event_loop() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return exit_code_;
}

void WinShell::quit(int code) {
  if (std::exchange(quitting_, true)) return;
  exit_code_ = code;
  PostQuitMessage(code);
}

void WinShell::request_close() {
  // The same path as the system's close: the close handler decides.
  if (window_ != nullptr) PostMessageW(window_, WM_CLOSE, 0, 0);
}

void WinShell::start_dragging() {
  // After the page's call has returned: the move runs a loop of its own until the button is up.
  post([this] {
    if (window_ == nullptr) return;
    ReleaseCapture();
    SendMessageW(window_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
  });
}

void WinShell::toggle_maximize() {
  if (window_ != nullptr) ShowWindow(window_, IsZoomed(window_) ? SW_RESTORE : SW_MAXIMIZE);
}

void WinShell::on_close() {
  if (!policy_.close_to_tray()) {
    DestroyWindow(window_);  // close for real; the loop ends with it
    return;
  }
  // A hidden window with no icon to bring it back would be lost: keep it on the taskbar.
  ShowWindow(window_, tray_ && tray_->visible() ? SW_HIDE : SW_MINIMIZE);
}

void WinShell::on_page_failed(const std::string& what) {
  ULONGLONG now = GetTickCount64();
  page_failures_.push_back(now);
  while (!page_failures_.empty() && now - page_failures_.front() > kCrashWindowMs) page_failures_.pop_front();
  if (page_failures_.size() >= kCrashLimit) {
    return give_up("the page process " + what + " " + std::to_string(page_failures_.size()) +
                       " times within a minute; giving up",
                   page_gave_up_text());
  }
  log::warn("the page process " + what + "; reloading the page");
  if (view_) view_->reload();
}

void WinShell::give_up(const std::string& reason, const std::string& text) {
  if (quitting_) return;
  log::error("view: " + reason);
  std::fprintf(stderr, "duskhollow: error while running application: %s\n", reason.c_str());
  // The page's own buttons are gone with it: a framed system message says why and ends the program.
  if (window_ != nullptr) ShowWindow(window_, SW_HIDE);
  show_fatal(text);
  quit(1);
}

LRESULT CALLBACK WinShell::main_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* shell = reinterpret_cast<WinShell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (shell == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return shell->on_main_message(window, message, wparam, lparam);
}

LRESULT WinShell::on_main_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (tray_ && tray_->handle(message, wparam, lparam)) return 0;
  switch (message) {
    case WM_NCCALCSIZE:
      if (wparam == TRUE) return 0;  // the client area is the whole window: no system frame
      break;
    case WM_NCHITTEST:
      return HTCLIENT;  // a fixed size, and the page's drag regions move it
    case WM_SIZE:
      if (view_) {
        RECT bounds{};
        GetClientRect(window, &bounds);
        view_->fit(bounds);
      }
      return 0;
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SETFOCUS:
      if (view_) view_->focus();
      return 0;
    case WM_CLOSE:
      on_close();
      return 0;
    case WM_ENDSESSION:
      // Logging off: what runs is stopped and cleaned up before the system ends the process.
      if (wparam == TRUE && updates_ != nullptr) updates_->stop();
      return 0;
    case WM_DESTROY:
      window_ = nullptr;
      quit(0);  // the main window was the only one
      return 0;
    default:
      break;
  }
  // Its own handle: messages arrive before CreateWindowExW has returned it, and after WM_DESTROY.
  return DefWindowProcW(window, message, wparam, lparam);
}

std::expected<void, std::string> WinShell::open_url(const std::string& url) {
  auto address = opener_address(url);
  if (!address) return std::unexpected(std::string(kOpenerRefusal));
  return shell_open(*address);
}

std::expected<void, std::string> WinShell::show_notification(const std::string& title, const std::string& body) {
  if (!tray_) return std::unexpected(std::string("notifications: no notification area"));
  return tray_->notify(title, body);
}

std::expected<bool, std::string> WinShell::autostart_enabled() { return shell::autostart_enabled(); }

std::expected<void, std::string> WinShell::enable_autostart() {
  auto program = platform::running_program();
  if (!program) return std::unexpected("autostart: " + program.error().detail);
  return shell::enable_autostart(*program);
}

std::expected<void, std::string> WinShell::disable_autostart() { return shell::disable_autostart(); }

void WinShell::pick_folder(const std::string& title, const std::optional<std::string>& start,
                           std::function<void(std::optional<std::string>)> done) {
  // The chooser is modal and runs a loop of its own: after the page's call has returned.
  post([this, title, start, done = std::move(done)] {
    auto chosen = choose_folder(window_, title, start);
    if (!chosen) log::warn(chosen.error());
    done(chosen ? *chosen : std::nullopt);
  });
}

std::string WinShell::restart() {
  std::vector<std::string> arguments(arguments_.begin() + (arguments_.empty() ? 0 : 1), arguments_.end());
  auto started = start_again(program_file(), arguments);
  if (!started) return started.error();
  std::fflush(nullptr);
  std::_Exit(0);
}

std::expected<std::pair<std::string, std::string>, std::string> WinShell::tray_labels() {
  if (!tray_) return std::unexpected(std::string("no tray"));
  return tray_->labels();
}

void WinShell::activate_tray_item(std::string_view id) {
  if (tray_) tray_->activate(id);
}

std::expected<void, std::string> WinShell::answer_folder_chooser(const std::optional<std::string>&) {
  return std::unexpected(std::string("dialog: answering the chooser is not done on Windows"));
}

}  // namespace launcher::shell

namespace launcher {

std::expected<std::unique_ptr<DesktopShell>, std::string> make_desktop_shell(int argc, char** argv) {
  // The view and the shell's dialogs are COM objects of this thread.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
    return std::unexpected(std::string("cannot start COM"));
  }
  return std::make_unique<shell::WinShell>(GetModuleHandleW(nullptr), platform::command_arguments(argc, argv));
}

}  // namespace launcher
