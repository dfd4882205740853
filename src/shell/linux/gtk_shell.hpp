#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "lib/shell.hpp"
#include "shell/common/shell_host.hpp"
#include "shell/common/window_rules.hpp"
#include "shell/linux/bridge.hpp"
#include "shell/linux/single_instance.hpp"
#include "shell/linux/tray.hpp"

namespace launcher::shell {

// The Linux desktop shell: a GTK window holding a WebKitGTK view, and an AppIndicator tray.
class GtkShell final : public DesktopShell, public ShellHost {
 public:
  GtkShell(int argc, char** argv);
  ~GtkShell() override;

  EventSink& events() override { return events_; }
  Result<void> build_main_window(CommandTable& commands, WindowPolicy policy,
                                 UpdateService& updates) override;
  Result<void> build_tray() override;
  void show_main_window() override;
  int run_event_loop() override;
  void minimize_main_window() override;
  Result<void> set_tray_labels(const std::string& open, const std::string& quit) override;

  // ShellHost: what the page's shell operations reach.
  UpdateService& updates() override { return *updates_; }
  void request_close() override;
  void start_dragging() override;
  void toggle_maximize() override;
  void page_drawn() override;
  Result<void> open_url(const std::string& url) override;
  Result<void> open_removed_files() override;
  Result<void> show_notification(const std::string& title, const std::string& body) override;
  Result<bool> autostart_enabled() override;
  Result<void> enable_autostart() override;
  Result<void> disable_autostart() override;
  void pick_folder(const std::string& title, const std::optional<std::string>& start,
                   std::function<void(std::optional<std::string>)> done) override;
  Result<void> pick_file(const std::string& title, const std::optional<std::string>& start,
                         std::function<void(std::optional<std::string>)> done) override;
  Result<void> restart() override;
  Result<std::pair<std::string, std::string>> tray_labels() override;
  void activate_tray_item(std::string_view id) override;
  Result<void> answer_folder_chooser(const std::optional<std::string>& folder) override;
  Result<void> answer_file_chooser(const std::string& file) override;

  void quit(int code);
  bool has_argument(std::string_view argument) const;
  // Keeps this process the user's one launcher; later starts show the window.
  void keep_instance(std::unique_ptr<OwnInstance> instance);

 private:
  // Keeps a reference to its shell, so it is tied to that one object's address. The unique_ptr
  // members rule out copying a GtkShell, and its declared destructor means no implicit move
  // either.
  class MainThreadEvents final : public EventSink {
   public:
    explicit MainThreadEvents(GtkShell& shell) : shell_(shell) {}
    void emit(std::string_view event, const Json& payload) override;

   private:
    GtkShell& shell_;
  };

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_visibility(GtkWidget*, GdkEventVisibility* event, gpointer self);
  static gboolean on_key_press(GtkWidget*, GdkEventKey*, gpointer self);
  void give_focus_back();
  static gboolean on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  void give_up_on_page();
  void drop_splash();
  // build_main_window() in its steps, as the Windows shell names them.
  Result<void> start_view(CommandTable& commands);
  Result<void> create_window();
  void layer_splash(GtkWidget* layers);
  void connect_window_events();
  void show_window();
  void fit_to_screen();
  gint64 quit_deadline_ = 0;  // set while a quit waits for a run to stop

  std::vector<std::string> arguments_;
  std::unique_ptr<OwnInstance> instance_;
  WindowPolicy policy_;
  UpdateService* updates_ = nullptr;
  MainThreadEvents events_{*this};
  std::unique_ptr<Bridge> bridge_;
  std::unique_ptr<Tray> tray_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* splash_ = nullptr;  // the start picture over the view, until the page has drawn itself
  GMainLoop* loop_ = nullptr;
  int exit_code_ = 0;
  struct Press {
    guint button = 0;
    double x_root = 0;
    double y_root = 0;
    guint32 time = 0;
  };
  Press last_press_;  // the press a drag request refers to
  bool covered_ = false;  // wholly hidden behind other windows, as the X server last said
  bool focus_parked_ = false;  // the view's keyboard focus, taken away while the window is covered
  PageCrashes page_crashes_;
};

}  // namespace launcher::shell
