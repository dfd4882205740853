#include "shell/windows/win_shell.hpp"

#include <dwmapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/log.hpp"
#include "build_config.hpp"
#include "lib/update_service.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "platform/self_update.hpp"
#include "platform/windows/system_error.hpp"
#include "shell/common/bridge_script.hpp"
#include "shell/common/shell_operations.hpp"
#include "shell/common/window_fit.hpp"
#include "shell/windows/desktop.hpp"
#include "shell/windows/instance.hpp"
#include "shell/windows/texts.hpp"

namespace launcher::shell {
namespace {

using platform::wide_text;

constexpr UINT kRunPosted = WM_APP + 1;
constexpr UINT_PTR kQuitTimer = 1;
constexpr ULONGLONG kQuitWaitMs = 10'000;
constexpr const wchar_t* kMainClass = L"DuskhollowMain";
constexpr const wchar_t* kDispatchClass = L"DuskhollowDispatch";
constexpr WORD kAppIcon = 1;  // the icon resource, in app/windows/duskhollow.rc

// An answer to one bridge message: the page's script matches it to its call by document and number.
class WebViewReply final : public PendingReply {
 public:
  WebViewReply(WebView* view, std::uint64_t id) : view_(view), id_(id) {}

 protected:
  void deliver(const std::string& text) override {
    if (view_ == nullptr) return;
    view_->post(Json{{"id", id_}, {"document", document()}, {"text", text}}.dump(-1, ' ', false, Json::error_handler_t::replace));
  }

 private:
  WebView* view_;
  std::uint64_t id_;
};

void show_fatal(const std::string& text) {
  MessageBoxW(nullptr, wide_text(text).c_str(), wide_text(build::kProductName).c_str(),
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}

// Before the view exists nothing else can tell the player why no window opens.
std::unexpected<Error> refuse_start(std::string why) {
  show_fatal(view_failure_text(ViewFailure::Kind::StartFailed));
  return std::unexpected(Error::text(std::move(why)));
}

// The shell a window of ours belongs to: handed over at its creation, kept in its user data.
// Nothing for the few messages that come before WM_NCCREATE.
WinShell* shell_of(HWND window, UINT message, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  return reinterpret_cast<WinShell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

std::filesystem::path program_file() {
  auto program = platform::running_program();
  return program ? *program : std::filesystem::path();
}

HICON app_icon(HINSTANCE instance, int width_metric, int height_metric) {
  return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kAppIcon), IMAGE_ICON, GetSystemMetrics(width_metric),
                                       GetSystemMetrics(height_metric), 0));
}

}  // namespace

WinShell::WinShell(HINSTANCE instance, std::vector<std::string> arguments, HANDLE instance_mutex)
    : instance_(instance), arguments_(std::move(arguments)), instance_mutex_(instance_mutex) {
  WNDCLASSEXW dispatch{};
  dispatch.cbSize = sizeof dispatch;
  dispatch.lpfnWndProc = &WinShell::dispatch_proc;
  dispatch.hInstance = instance_;
  dispatch.lpszClassName = kDispatchClass;
  RegisterClassExW(&dispatch);
  dispatch_ = CreateWindowExW(0, kDispatchClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance_, this);
  dispatch.lpszClassName = kInstanceClass;
  RegisterClassExW(&dispatch);
  if (instance_mutex_ != nullptr) make_instance_window();
}

WinShell::~WinShell() {
  close_down();
  view_.reset();
  release_instance();
  if (dispatch_ != nullptr) DestroyWindow(dispatch_);
}

// Hidden, top-level (a message-only window is not found by FindWindowW) and never on the taskbar.
void WinShell::make_instance_window() {
  // Untitled: whatever looks for the launcher's window by its title finds the main one.
  instance_window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kInstanceClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance_, this);
  if (instance_window_ == nullptr) {
    log::warn("instance: no window for a later start to find: " + platform::last_windows_error().message());
  }
}

void WinShell::release_instance() {
  if (instance_window_ != nullptr) DestroyWindow(std::exchange(instance_window_, nullptr));
  if (instance_mutex_ != nullptr) CloseHandle(std::exchange(instance_mutex_, nullptr));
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
  auto* shell = shell_of(window, message, lparam);
  if (shell == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  switch (message) {
    case kRunPosted:
      shell->run_posted();
      return 0;
    case kShowYourself:  // a second start of the launcher
      shell->show_main_window();
      return 0;
    case kQuitRequest:  // the setup program, before it replaces our files
      log::info("instance: asked to quit");
      shell->quit(0);
      return 0;
    case WM_TIMER:
      if (wparam != kQuitTimer) break;
      shell->on_quit_timer();
      return 0;
    default:
      break;
  }
  if (shell->on_session_message(message, wparam)) return message == WM_QUERYENDSESSION ? TRUE : 0;
  return DefWindowProcW(window, message, wparam, lparam);
}

Result<void> WinShell::build_main_window(CommandTable& commands, WindowPolicy policy,
                                         UpdateService& updates) {
  policy_ = std::move(policy);
  updates_ = &updates;
  // The runtime first: without it there is no window to show, only the message saying why.
  if (auto view = start_view(commands); !view) return view;
  if (auto window = create_window(); !window) return window;
  show_window();
  return {};
}

Result<void> WinShell::start_view(CommandTable& commands) {
  bridge_ = std::make_unique<BridgeProtocol>(commands, shell_operations(*this),
                                             [this](std::function<void()> work) { post(std::move(work)); });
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
    std::string why = "the view's folder cannot be made: " + (storage ? platform::path_text(*storage) : storage.error().detail);
    show_fatal(view_failure_text(ViewFailure::Kind::StartFailed));
    return std::unexpected(Error::text(why));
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
  // These come inside the view's event handlers, where no message box may run: after them.
  events.failed = [this](ViewFailure failure) {
    post([this, failure] { give_up(failure.detail, view_failure_text(failure.kind)); });
  };
  events.page_ended = [this] { post([this] { on_page_failed(); }); };
  events.browser_ended = [this] { post([this] { on_browser_ended(); }); };
  auto view = WebView::create(nullptr, std::move(options), std::move(events));
  if (!view) {
    log::error("view: " + view.error().detail);
    show_fatal(view_failure_text(view.error().kind));
    return std::unexpected(Error::text(view.error().detail));
  }
  view_ = std::move(*view);
  return {};
}

Result<void> WinShell::create_window() {
  WNDCLASSEXW main{};
  main.cbSize = sizeof main;
  main.lpfnWndProc = &WinShell::main_proc;
  main.hInstance = instance_;
  main.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(kAppIcon));
  main.hIconSm = app_icon(instance_, SM_CXSMICON, SM_CYSMICON);
  main.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  main.hbrBackground = CreateSolidBrush(RGB(12, 10, 14));
  main.lpszClassName = kMainClass;
  if (RegisterClassExW(&main) == 0) {
    return refuse_start("cannot register the window class: " + platform::last_windows_error().message());
  }
  // A caption for the system's minimise, restore and snap; the frame itself is drawn by the page.
  // No maximise box: the page is laid out for its own size.
  window_ = CreateWindowExW(WS_EX_APPWINDOW, kMainClass, wide_text(build::kProductName).c_str(),
                            WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT, CW_USEDEFAULT,
                            kWindowWidth, kWindowHeight, nullptr, nullptr, instance_, this);
  if (window_ == nullptr) return refuse_start("cannot create the main window: " + platform::last_windows_error().message());
  place_window(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), GetDpiForWindow(window_), nullptr);
  // The system's shadow, and rounded corners where the system draws them (Windows 11).
  MARGINS shadow{0, 0, 0, 1};
  DwmExtendFrameIntoClientArea(window_, &shadow);
  DWORD corners = 2;  // DWMWCP_ROUND
  DwmSetWindowAttribute(window_, 33 /* DWMWA_WINDOW_CORNER_PREFERENCE */, &corners, sizeof corners);

  view_->set_parent(window_);
  return {};
}

void WinShell::show_window() {
  // "--minimized" (the start at log-on): straight onto the taskbar, never shown first.
  auto first = arguments_.begin() + (arguments_.empty() ? 0 : 1);
  bool minimized = std::find(first, arguments_.end(), "--minimized") != arguments_.end();
  ShowWindow(window_, minimized ? SW_SHOWMINNOACTIVE : SW_SHOWNORMAL);
  if (!minimized) SetForegroundWindow(window_);
}

// 1280 × 800 logical pixels, centred in the monitor's work area (`at`: the top left corner the
// system chose instead), scaled down with the page's zoom where the area is smaller.
void WinShell::place_window(HMONITOR monitor, UINT dpi, const POINT* at) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(monitor, &info);
  const RECT& work = info.rcWork;
  WindowFit fit = fit_window({work.left, work.top, work.right - work.left, work.bottom - work.top}, dpi / 96.0);
  if (fit.zoom < 1) {
    log::info("window: the work area is smaller than the window; shown at " + std::to_string(std::lround(fit.zoom * 100)) + " %");
  }
  POINT corner = at != nullptr ? *at : POINT{fit.window.left, fit.window.top};
  SetWindowPos(window_, nullptr, corner.x, corner.y, fit.window.width, fit.window.height,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  if (view_) view_->set_zoom(fit.zoom);
}

Result<void> WinShell::build_tray() {
  HICON icon = app_icon(instance_, SM_CXSMICON, SM_CYSMICON);
  HICON large = app_icon(instance_, SM_CXICON, SM_CYICON);  // a balloon's picture
  tray_ = std::make_unique<NotifyIcon>(window_, icon, large, [this](std::string_view id) {
    if (id == "open") show_main_window();
    if (id == "quit") quit(0);
  });
  // No notification area (no shell running): the launcher still runs, closing then minimises.
  if (!tray_->add()) log::warn("tray: no notification area; closing the window will minimise it");
  // A notification area may take the foreground as the icon goes in: the window started in front
  // stays there, with the keyboard.
  if (IsWindowVisible(window_) && !IsIconic(window_)) SetForegroundWindow(window_);
  return {};
}

void WinShell::show_main_window() {
  if (window_ == nullptr) return;
  ShowWindow(window_, IsIconic(window_) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(window_);
  if (view_) view_->focus();
}

void WinShell::minimize_main_window() {
  // Asked from a game start's task too: the window's own thread does it, never a worker that
  // would wait on that thread's loop.
  post([this] {
    if (window_ != nullptr && !IsIconic(window_)) ShowWindow(window_, SW_MINIMIZE);
  });
}

Result<void> WinShell::set_tray_labels(const std::string& open, const std::string& quit) {
  if (!tray_) return std::unexpected(Error::text("the tray icon is not built"));
  tray_->set_labels(open, quit);
  return {};
}

int WinShell::run_event_loop() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  close_down();
  return exit_code_;
}

// A run under way is cancelled before the loop ends: it closes its partial file with every byte
// received, where ending at once would cut it off mid-write. The window goes at once; the loop
// ends when the run has stopped, or after kQuitWaitMs whatever it does.
void WinShell::quit(int code) {
  if (std::exchange(quitting_, true)) return;
  exit_code_ = code;
  if (!policy_.run_active()) return PostQuitMessage(code);
  log::info("quit: stopping the run under way first");
  policy_.cancel_run();
  if (window_ != nullptr) ShowWindow(window_, SW_HIDE);
  quit_deadline_ = GetTickCount64() + kQuitWaitMs;
  SetTimer(dispatch_, kQuitTimer, 20, nullptr);
}

void WinShell::on_quit_timer() {
  const bool stopped = !policy_.run_active();
  if (!stopped && GetTickCount64() < quit_deadline_) return;
  KillTimer(dispatch_, kQuitTimer);
  if (stopped) log::info("quit: the run has stopped");
  else log::warn("quit: the run did not stop in time; quitting anyway");
  PostQuitMessage(exit_code_);
}

void WinShell::quit_from_any_thread(int code) {
  handed_over_ = true;
  post([this, code] { quit(code); });
}

// However the loop ended, the process ends next: no icon is left in the notification area, and
// the view's browser processes are told to go.
void WinShell::close_down() {
  tray_.reset();
  if (view_) view_->close();
  if (window_ != nullptr) DestroyWindow(window_);
}

void WinShell::request_close() {
  // The same path as the system's close: the close handler decides.
  if (window_ != nullptr) PostMessageW(window_, WM_CLOSE, 0, 0);
}

void WinShell::start_dragging() {
  // After the page's call has returned: the move runs a loop of its own until the button is up.
  post([this] {
    if (window_ == nullptr) return;
    // A press already over (a short click, a busy machine) would start a move that follows the
    // pointer until the next click.
    if ((GetAsyncKeyState(GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON) & 0x8000) == 0) return;
    POINT at{};
    GetCursorPos(&at);
    ReleaseCapture();
    SendMessageW(window_, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(at.x, at.y));
  });
}

// The window keeps its size: the page is laid out for it, and a frameless window maximised
// would reach past the screen's edges.
void WinShell::toggle_maximize() {}

void WinShell::on_close() {
  switch (close_action(policy_.close_to_tray(), tray_ && tray_->visible())) {
    case CloseAction::Quit:
      DestroyWindow(window_);  // close for real; the loop ends with it
      break;
    case CloseAction::HideToTray:
      ShowWindow(window_, SW_HIDE);
      break;
    case CloseAction::Minimise:
      ShowWindow(window_, SW_MINIMIZE);
      break;
  }
}

void WinShell::on_page_failed() {
  if (session_ending_) return;  // the system ends the processes, ours among them
  if (page_crashes_.give_up_after_end()) {
    return give_up("the page process ended " + std::to_string(page_crashes_.recent()) + " times within a minute; giving up",
                   page_gave_up_text());
  }
  log::warn("the page process ended; reloading the page");
  if (view_) view_->reload();
}

// The view is closed with it: a new environment and view, once; a second end is the runtime's fault.
void WinShell::on_browser_ended() {
  std::string reason = "the WebView2 browser process ended";
  if (session_ending_ || quitting_ || !view_) return give_up(reason, view_failure_text(ViewFailure::Kind::StartFailed));
  reason += " again";
  if (!std::exchange(view_recreated_, true)) {
    log::warn("view: the WebView2 browser process ended; making the view again");
    auto again = view_->recreate();
    if (again) return;
    reason = again.error().detail;
  }
  give_up(reason, view_failure_text(ViewFailure::Kind::StartFailed));
}

void WinShell::give_up(const std::string& reason, const std::string& text) {
  if (quitting_) return;
  if (session_ending_) {
    // Logging off or shutting down ends the runtime's processes before ours: no fault.
    log::info("view: " + reason + ", as the session ends");
    return quit(0);
  }
  log::error("view: " + reason);
  std::fprintf(stderr, "duskhollow: error while running application: %s\n", reason.c_str());
  // The page's own buttons are gone with it: a framed system message says why and ends the program.
  if (window_ != nullptr) ShowWindow(window_, SW_HIDE);
  show_fatal(text);
  quit(1);
}

LRESULT CALLBACK WinShell::main_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* shell = shell_of(window, message, lparam);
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
        // A child view gets no messages while its window is minimised: it is told to stop drawing.
        view_->set_visible(wparam != SIZE_MINIMIZED && IsWindowVisible(window));
        RECT bounds{};
        GetClientRect(window, &bounds);
        if (wparam != SIZE_MINIMIZED) view_->fit(bounds);
      }
      return 0;
    case WM_SHOWWINDOW:
      if (view_) view_->set_visible(wparam == TRUE && !IsIconic(window));
      break;
    case WM_MOVE:
    case WM_MOVING:
      if (view_) view_->moved();
      break;
    case WM_SYSCOMMAND:
      // The system menu, Win+Up and a double click on a drag region: the window keeps its size.
      if ((wparam & 0xFFF0) == SC_MAXIMIZE) return 0;
      break;
    case WM_DPICHANGED: {
      // Another monitor: the size it needs there, from the corner the system chose.
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      POINT at{suggested->left, suggested->top};
      place_window(MonitorFromRect(suggested, MONITOR_DEFAULTTONEAREST), HIWORD(wparam), &at);
      return 0;
    }
    case WM_SETFOCUS:
      if (view_) view_->focus();
      return 0;
    case WM_CLOSE:
      on_close();
      return 0;
    case WM_DESTROY:
      window_ = nullptr;
      close_down();  // the icon is known by this window: it goes while the window is still there
      quit(0);  // the main window was the only one
      return 0;
    default:
      if (on_session_message(message, wparam)) return message == WM_QUERYENDSESSION ? TRUE : 0;
      break;
  }
  // Its own handle: messages arrive before CreateWindowExW has returned it, and after WM_DESTROY.
  return DefWindowProcW(window, message, wparam, lparam);
}

// Both of the shell's top-level windows hear of the session's end; true when it was that.
bool WinShell::on_session_message(UINT message, WPARAM wparam) {
  if (message == WM_QUERYENDSESSION) {
    // The runtime's processes may end before ours from now on.
    session_ending_ = true;
    return true;
  }
  if (message != WM_ENDSESSION) return false;
  session_ending_ = wparam == TRUE;  // FALSE: another program refused, the session goes on
  // Logging off: what runs is stopped and cleaned up before the system ends the process.
  if (session_ending_ && updates_ != nullptr) updates_->stop();
  return true;
}

Result<void> WinShell::open_url(const std::string& url) { return shell_open(url); }

Result<void> WinShell::open_removed_files() {
  return shell_open(platform::path_text(TRY(policy_.removed_files().transform_error(within("opener")))));
}

void WinShell::open_url_then(const std::string& url, std::function<void(Result<void>)> done) {
  // ShellExecuteEx may run a loop of its own (an application chooser): after the page's message
  // event, which must return first.
  post([url, done = std::move(done)] { done(shell_open(url)); });
}

Result<void> WinShell::show_notification(const std::string& title, const std::string& body) {
  if (!tray_) return std::unexpected(Error::text("notifications: no notification area"));
  return tray_->notify(title, body);
}

Result<bool> WinShell::autostart_enabled() { return shell::autostart_enabled(); }

Result<void> WinShell::enable_autostart() {
  return shell::enable_autostart(TRY(platform::running_program().transform_error(as_text).transform_error(within("autostart"))));
}

Result<void> WinShell::disable_autostart() { return shell::disable_autostart(); }

void WinShell::pick_folder(const std::string& title, const std::optional<std::string>& start,
                           std::function<void(std::optional<std::string>)> done) {
  // The chooser is modal and runs a loop of its own: after the page's call has returned.
  post([this, title, start, done = std::move(done)] {
    auto chosen = choose_folder(window_, title, start);
    if (!chosen) log::warn(chosen.error().log_line());
    done(chosen ? *chosen : std::nullopt);
  });
}

Result<void> WinShell::restart() {
  if (quitting_ || handed_over_) return {};  // ending already: a setup program restarts the launcher
  std::vector<std::string> arguments(arguments_.begin() + (arguments_.empty() ? 0 : 1), arguments_.end());
  // The new launcher must find the session free, or it would only wake this one.
  bool held = instance_mutex_ != nullptr;
  release_instance();
  auto started = start_again(program_file(), arguments);
  if (!started) {
    if (held) {
      if (auto claim = claim_instance(); claim.mutex != nullptr && !claim.another_runs) {
        instance_mutex_ = claim.mutex;
        make_instance_window();
      } else if (claim.mutex != nullptr) {
        CloseHandle(claim.mutex);
      }
    }
    return started;
  }
  quit(0);  // the icon and the view go with the loop
  return {};
}

Result<std::pair<std::string, std::string>> WinShell::tray_labels() {
  if (!tray_) return std::unexpected(Error::text("no tray"));
  return tray_->labels();
}

void WinShell::activate_tray_item(std::string_view id) {
  if (tray_) tray_->activate(id);
}

Result<void> WinShell::answer_folder_chooser(const std::optional<std::string>&) {
  return std::unexpected(Error::text("dialog: answering the chooser is not done on Windows"));
}

}  // namespace launcher::shell

namespace launcher {

Result<std::unique_ptr<DesktopShell>> make_desktop_shell(int argc, char** argv) {
  // One taskbar button, the same as the Start menu shortcut's, whichever way it was started.
  SetCurrentProcessExplicitAppUserModelID(L"gg.tallowmere.launcher");
  // A second start brings the first forward and ends here, before any window of its own.
  shell::InstanceClaim claim = shell::claim_instance();
  if (claim.another_runs) {
    if (shell::show_running_instance()) {
      log::info("instance: the launcher already runs; it was asked to show itself");
    } else {
      log::warn("instance: the launcher already runs but did not answer");
    }
    std::fflush(nullptr);
    std::_Exit(0);
  }
  // The view and the shell's dialogs are COM objects of this thread.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
    shell::show_fatal(shell::view_failure_text(shell::ViewFailure::Kind::StartFailed));
    return std::unexpected(Error::text("cannot start COM"));
  }
  return std::make_unique<shell::WinShell>(GetModuleHandleW(nullptr), platform::command_arguments(argc, argv), claim.mutex);
}

}  // namespace launcher
