#include "shell/linux/gtk_shell.hpp"

#include <glib-unix.h>
#include <libnotify/notify.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "build_config.hpp"
#include "base/log.hpp"
#include "platform/environment.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"
#include "shell/common/origin.hpp"
#include "shell/common/shell_operations.hpp"
#include "shell/linux/autostart.hpp"
#include "shell/linux/file_chooser.hpp"
#include "shell/linux/icons.hpp"
#include "shell/linux/main_thread.hpp"
#include "shell/linux/notifications.hpp"
#include "shell/linux/opener.hpp"
#include "shell/linux/restart.hpp"
#include "shell/linux/splash.hpp"
#include "shell/linux/web_view.hpp"
#include "shell/common/window_fit.hpp"
#include "shell/linux/window_scale.hpp"

namespace launcher::shell {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
// A page that never says it has drawn itself (a script that failed) is shown anyway.
constexpr guint kSplashLimitS = 10;
// How long a quit waits for a cancelled run to close its files.
constexpr gint64 kQuitWaitUs = 10 * G_USEC_PER_SEC;

// Completes the phrase "the page process ..." in the log; reasons without a case of their own read
// "was ended".
const char* termination_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    default:
      return "was ended";
  }
}

}  // namespace

// Keeps the whole command line, program name included, because restart passes it on unchanged. The
// loop runs on GLib's default context, where GTK delivers its events.
GtkShell::GtkShell(int argc, char** argv) : arguments_(argv, argv + argc), loop_(g_main_loop_new(nullptr, FALSE)) {}

GtkShell::~GtkShell() { g_main_loop_unref(loop_); }

// Starts at 1 to skip the program name. The match is exact: "--automation=1" does not count as
// "--automation".
bool GtkShell::has_argument(std::string_view argument) const {
  for (std::size_t i = 1; i < arguments_.size(); ++i) {
    if (arguments_[i] == argument) return true;
  }
  return false;
}

void GtkShell::keep_instance(std::unique_ptr<OwnInstance> instance) {
  instance_ = std::move(instance);
  if (instance_) instance_->on_show([this] { show_main_window(); });
}

void GtkShell::MainThreadEvents::emit(std::string_view event, const Json& payload) {
  // The name is copied because the view may point at text that is gone when the work runs. The
  // bridge is tested at that moment too, so an event that finds none is dropped.
  run_on_main([this, event = std::string(event), payload] {
    if (shell_.bridge_) shell_.bridge_->emit(event, payload);
  });
}

Result<void> GtkShell::build_main_window(CommandTable& commands, WindowPolicy policy,
                                         UpdateService& updates) {
  policy_ = std::move(policy);
  updates_ = &updates;
  if (auto view = start_view(commands); !view) return view;
  if (auto window = create_window(); !window) return window;
  show_window();
  return {};
}

Result<void> GtkShell::start_view(CommandTable& commands) {
  auto view = create_web_view({.automation = has_argument("--automation"), .storage = policy_.view_storage});
  view_ = TRY(view);
  bridge_ = std::make_unique<Bridge>(commands, shell_operations(*this));
  bridge_->attach(view_);
  return {};
}

Result<void> GtkShell::create_window() {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_widget_set_name(GTK_WIDGET(window_), "main");
  gtk_window_set_role(window_, "main");
  gtk_window_set_title(window_, build::kProductName);
  gtk_window_set_decorated(window_, FALSE);  // the page draws its own title bar
  gtk_window_set_resizable(window_, FALSE);
  gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  fit_to_screen();
  GList* icons = window_icons();
  gtk_window_set_icon_list(window_, icons);
  gtk_window_set_default_icon_list(icons);
  g_list_free_full(icons, g_object_unref);

  GtkWidget* layers = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(layers), GTK_WIDGET(view_));
  layer_splash(layers);
  gtk_container_add(GTK_CONTAINER(window_), layers);
  connect_window_events();
  return {};
}

// The start picture lies over the view until the page has drawn itself; clicks go through.
void GtkShell::layer_splash(GtkWidget* layers) {
  splash_ = make_splash();
  if (splash_ == nullptr) return;
  gtk_overlay_add_overlay(GTK_OVERLAY(layers), splash_);
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(layers), splash_, TRUE);
  g_timeout_add_seconds(kSplashLimitS, +[](gpointer self) -> gboolean {
    auto* shell = static_cast<GtkShell*>(self);
    if (shell->splash_ != nullptr) log::warn("view: the page has not drawn itself yet; showing it as it is");
    shell->drop_splash();
    return G_SOURCE_REMOVE;
  }, this);
}

void GtkShell::connect_window_events() {
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  // WebKit tells the page of a minimised window, not of one covered by others: the page's
  // decorative motion stops for both.
  gtk_widget_add_events(GTK_WIDGET(window_), GDK_VISIBILITY_NOTIFY_MASK);
  g_signal_connect(window_, "visibility-notify-event", G_CALLBACK(on_visibility), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
}

void GtkShell::show_window() {
  webkit_web_view_load_uri(view_, std::string(kStartUri).c_str());
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_window_present(window_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

// A screen whose work area is smaller than the window gets the whole window scaled down, page
// included, rather than a window whose lower part lies off screen. The window manager centres it.
void GtkShell::fit_to_screen() {
  GdkRectangle area = centring_work_area(gdk_display_get_default());
  // GTK's work area is in logical pixels already: a scale of 1.
  WindowFit fit = fit_window({area.x, area.y, area.width, area.height}, 1.0);
  const Area& size = fit.window;
  if (fit.zoom < 1.0) {
    log::info("window: the work area is " + std::to_string(area.width) + " x " + std::to_string(area.height) +
              "; the window is scaled to " + std::to_string(size.width) + " x " + std::to_string(size.height));
  }
  webkit_web_view_set_zoom_level(view_, fit.zoom);
  gtk_window_set_default_size(window_, size.width, size.height);
  gtk_widget_set_size_request(GTK_WIDGET(view_), size.width, size.height);  // a fixed-size window takes its content's size
}

Result<void> GtkShell::build_tray() {
  auto tray = Tray::build([this](std::string_view id) {
    if (id == "open") show_main_window();
    if (id == "quit") quit(0);
  });
  tray_ = TRY(std::move(tray));
  return {};
}

void GtkShell::page_drawn() {
  if (splash_ == nullptr) return;
  log::info("view: the page has drawn itself");
  drop_splash();
}

void GtkShell::drop_splash() {
  if (splash_ == nullptr) return;
  gtk_widget_destroy(splash_);
  splash_ = nullptr;
}

// Undoes either way on_delete puts the window aside: show brings back a hidden window, deiconify a
// minimised one, and present raises it.
void GtkShell::show_main_window() {
  if (window_ == nullptr) return;
  gtk_widget_show(GTK_WIDGET(window_));
  gtk_window_deiconify(window_);
  gtk_window_present(window_);
}

void GtkShell::minimize_main_window() {
  // GTK belongs to the loop's thread; from there this runs at once.
  g_main_context_invoke(
      nullptr,
      [](gpointer self) {
        auto* shell = static_cast<GtkShell*>(self);
        if (shell->window_ != nullptr) gtk_window_iconify(shell->window_);
        return G_SOURCE_REMOVE;
      },
      this);
}

Result<void> GtkShell::set_tray_labels(const std::string& open, const std::string& quit) {
  if (!tray_) return std::unexpected(Error::text("the tray icon is not built"));
  return tray_->set_labels(open, quit);
}

int GtkShell::run_event_loop() {
  // Ending the session or `kill` ends the launcher as quitting from the tray does, so work in
  // progress is stopped and cleaned up, not cut off.
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    // GLib runs this from the main loop, not inside the signal handler, so it may call quit like
    // other code. The source is removed after its first signal.
    g_unix_signal_add(signal, +[](gpointer self) -> gboolean {
      static_cast<GtkShell*>(self)->quit(0);
      return G_SOURCE_REMOVE;
    }, this);
  }
  g_main_loop_run(loop_);
  return exit_code_;
}

// A run under way is cancelled before the loop ends: it closes its partial file with every byte
// received, where ending at once would cut it off mid-write. The window goes at once; the
// process follows when the run has stopped, or after kQuitWaitUs whatever it does.
void GtkShell::quit(int code) {
  exit_code_ = code;
  if (quit_deadline_ != 0) return;  // already on the way out
  if (!policy_.run_active()) {
    g_main_loop_quit(loop_);
    return;
  }
  log::info("quit: stopping the run under way first");
  policy_.cancel_run();
  if (window_ != nullptr) gtk_widget_hide(GTK_WIDGET(window_));
  quit_deadline_ = g_get_monotonic_time() + kQuitWaitUs;
  g_timeout_add(20, +[](gpointer self) -> gboolean {
    auto* shell = static_cast<GtkShell*>(self);
    const bool stopped = !shell->policy_.run_active();
    if (!stopped && g_get_monotonic_time() < shell->quit_deadline_) return G_SOURCE_CONTINUE;
    if (stopped) log::info("quit: the run has stopped");
    else log::warn("quit: the run did not stop in time; quitting anyway");
    g_main_loop_quit(shell->loop_);
    return G_SOURCE_REMOVE;
  }, this);
}

void GtkShell::request_close() {
  // The same path as the window manager's close button: the close handler decides.
  if (window_ != nullptr) gtk_window_close(window_);
}

// The window manager needs the button, root position and time of the press that began the drag;
// on_button_press recorded them. Nothing happens unless the latest press was the left button.
void GtkShell::start_dragging() {
  if (window_ == nullptr || last_press_.button != 1) return;
  gtk_window_begin_move_drag(window_, 1, static_cast<gint>(last_press_.x_root), static_cast<gint>(last_press_.y_root),
                             last_press_.time);
}

void GtkShell::toggle_maximize() {
  if (window_ == nullptr) return;
  if (gtk_window_is_maximized(window_)) {
    gtk_window_unmaximize(window_);
  } else {
    gtk_window_maximize(window_);
  }
}

gboolean GtkShell::on_delete(GtkWidget* window, GdkEvent*, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  switch (close_action(shell->policy_.close_to_tray(), shell->tray_ && shell->tray_->visible())) {
    case CloseAction::Quit:
      return FALSE;  // close for real; the loop ends with it
    case CloseAction::HideToTray:
      gtk_widget_hide(window);
      break;
    case CloseAction::Minimise:
      gtk_window_iconify(GTK_WINDOW(window));
      break;
  }
  return TRUE;
}

gboolean GtkShell::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                             gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  auto& crashes = shell->page_crashes_;
  if (crashes.give_up_after_end()) {
    log::error(std::string("the page process ") + termination_text(reason) + " " + std::to_string(crashes.recent()) +
               " times within a minute; giving up");
    shell->give_up_on_page();
    return TRUE;
  }
  shell->drop_splash();  // what the view shows now is its own
  log::warn(std::string("the page process ") + termination_text(reason) + "; reloading the page");
  webkit_web_view_reload(view);
  return TRUE;
}

// Hides the main window instead of destroying it, because on_destroy would quit with 0 before the
// message could be read. The loop keeps running until the dialog is answered.
void GtkShell::give_up_on_page() {
  std::string message = "error while running application: the interface keeps stopping";
  std::fprintf(stderr, "duskhollow: %s\n", message.c_str());
  // The page's own buttons are gone with it: a framed system dialog says why and ends the program.
  if (window_ != nullptr) gtk_widget_hide(GTK_WIDGET(window_));
  // The text goes in through "%s", so a percent sign in the name is not taken for a format.
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
                                             build::kProductName);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                           "The launcher's interface stopped several times and cannot be shown. "
                                           "Start the launcher again; if this keeps happening, reinstall it.");
  gtk_window_set_title(GTK_WINDOW(dialog), build::kProductName);
  gtk_window_set_role(GTK_WINDOW(dialog), "fatal");
  // Closing the dialog by its frame is a response as well, so each way out ends with code 1.
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog*, gint, gpointer self) {
                     static_cast<GtkShell*>(self)->quit(1);
                   }),
                   this);
  gtk_widget_show_all(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
}

Result<void> GtkShell::open_url(const std::string& url) { return shell::open_url(url); }

Result<void> GtkShell::open_removed_files() {
  return shell::open_folder(TRY(policy_.removed_files().transform_error(within("opener"))));
}

Result<void> GtkShell::show_notification(const std::string& title, const std::string& body) {
  return shell::show_notification(title, body);
}

Result<bool> GtkShell::autostart_enabled() {
  return shell::autostart_enabled(platform::process_environment());
}

Result<void> GtkShell::enable_autostart() {
  auto program = TRY(program_path().transform_error(within("autostart")));
  return shell::enable_autostart(platform::process_environment(), program);
}

Result<void> GtkShell::disable_autostart() {
  return shell::disable_autostart(platform::process_environment());
}

void GtkShell::pick_folder(const std::string& title, const std::optional<std::string>& start,
                           std::function<void(std::optional<std::string>)> done) {
  shell::pick_folder(window_, title, start, std::move(done));
}

Result<void> GtkShell::pick_file(const std::string& title, const std::optional<std::string>& start,
                                 std::function<void(std::optional<std::string>)> done) {
  shell::pick_file(window_, title, start, std::move(done));
  return {};
}

Result<void> GtkShell::restart() { return restart_process(arguments_); }

Result<std::pair<std::string, std::string>> GtkShell::tray_labels() {
  if (!tray_) return std::unexpected(Error::text("no tray"));
  return tray_->labels();
}

void GtkShell::activate_tray_item(std::string_view id) {
  if (tray_) tray_->activate(id);
}

Result<void> GtkShell::answer_folder_chooser(const std::optional<std::string>& folder) {
  return shell::answer_folder_chooser(folder);
}

Result<void> GtkShell::answer_file_chooser(const std::string& file) { return shell::answer_file_chooser(file); }

void GtkShell::on_destroy(GtkWidget*, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  shell->window_ = nullptr;
  shell->splash_ = nullptr;  // gone with the window
  shell->quit(0);  // the main window was the only one
}

gboolean GtkShell::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  // A double click also sends GDK_2BUTTON_PRESS, which is left out because its plain presses were
  // already recorded. FALSE passes the event on to WebKit.
  if (event->type == GDK_BUTTON_PRESS) {
    static_cast<GtkShell*>(self)->last_press_ = {event->button, event->x_root, event->y_root, event->time};
  }
  return FALSE;
}

gboolean GtkShell::on_visibility(GtkWidget*, GdkEventVisibility* event, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  bool covered = event->state == GDK_VISIBILITY_FULLY_OBSCURED;
  // Moving between partly covered and fully visible changes nothing for the page, so only a real
  // switch goes further.
  if (covered == shell->covered_) return FALSE;
  shell->covered_ = covered;
  // A focused field's caret keeps WebKit's frame clock running at 60 Hz for each blink, even
  // when nothing of the window can be seen: the view gives up the focus until it can.
  if (covered && gtk_widget_has_focus(GTK_WIDGET(shell->view_))) {
    // Clears the focus inside the window, not the window's own keyboard focus, so keys still
    // arrive at on_key_press.
    gtk_window_set_focus(shell->window_, nullptr);
    shell->focus_parked_ = true;
  } else if (!covered) {
    shell->give_focus_back();
  }
  // Handlers run on the main thread, so the bridge is called directly, without run_on_main.
  if (shell->bridge_) shell->bridge_->emit("window-covered", Json(covered));
  return FALSE;
}

// Keys typed into a covered window still reach the field that had the focus.
gboolean GtkShell::on_key_press(GtkWidget*, GdkEventKey*, gpointer self) {
  // Runs before GTK's own key handling passes the key to the focused widget, so the first key
  // already reaches the page. The focus is not parked again until the window has been uncovered
  // and covered once more.
  static_cast<GtkShell*>(self)->give_focus_back();
  return FALSE;
}

void GtkShell::give_focus_back() {
  if (!focus_parked_) return;
  focus_parked_ = false;
  // A widget that took the focus in the meantime keeps it.
  if (gtk_window_get_focus(window_) == nullptr) gtk_widget_grab_focus(GTK_WIDGET(view_));
}

}  // namespace launcher::shell

namespace launcher {

namespace {

// One launcher per user (per settings folder): two side by side would write one install
// folder at once. A later start shows the first one's window, unless it is the start at
// log-on, and ends.
Result<std::unique_ptr<shell::OwnInstance>> one_launcher(int argc, char** argv) {
  auto settings = platform::roaming_data_dir(platform::process_environment());
  if (!settings) return nullptr;  // every command answers "disk" anyway: nothing to guard
  bool at_log_on = false;
  for (int i = 1; i < argc; ++i) at_log_on = at_log_on || (argv[i] != nullptr && std::string_view(argv[i]) == "--minimized");
  auto claim = shell::claim_instance(platform::path_text(*settings), !at_log_on);
  switch (claim.outcome) {
    case shell::InstanceClaim::Outcome::First: return std::move(claim.own);
    case shell::InstanceClaim::Outcome::Forwarded:
      log::info("the launcher already runs for this user: it was asked to show its window");
      std::fflush(nullptr);
      std::_Exit(0);
    case shell::InstanceClaim::Outcome::Unguarded:
      log::warn("single launcher: " + claim.reason + "; starting without the guard");
      return nullptr;
    case shell::InstanceClaim::Outcome::Silent: break;
  }
  return std::unexpected(Error::text(claim.reason));
}

}  // namespace

Result<std::unique_ptr<DesktopShell>> make_desktop_shell(int argc, char** argv) {
  g_set_prgname("duskhollow");
  g_set_application_name(build::kProductName);
  auto instance = TRY(one_launcher(argc, argv));
  shell::set_view_environment();
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(Error::text("cannot open the display"));
  // Without a notification server the launcher still runs; showing one then fails alone.
  if (!notify_init(build::kProductName)) log::warn("notifications: cannot reach the notification service");
  auto shell = std::make_unique<shell::GtkShell>(argc, argv);
  shell->keep_instance(std::move(instance));
  return shell;
}

}  // namespace launcher
