#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <utility>

#include "base/error.hpp"

namespace launcher::shell {

// The notification-area icon with its menu "open" / "quit", owned by a window whose procedure
// hands it that window's messages first.
class NotifyIcon {
 public:
  using MenuHandler = std::function<void(std::string_view id)>;

  // `icon` at the notification area's size, `large` at the size of a balloon's picture.
  NotifyIcon(HWND owner, HICON icon, HICON large, MenuHandler on_menu);
  ~NotifyIcon();
  NotifyIcon(const NotifyIcon&) = delete;
  NotifyIcon& operator=(const NotifyIcon&) = delete;

  // Puts the icon in the notification area; false when there is none (no shell running).
  bool add();
  bool visible() const { return added_; }
  void set_labels(std::string open, std::string quit);
  std::pair<std::string, std::string> labels() const { return {open_, quit_}; }
  // A balloon from the icon: the notification of the end of a run.
  Result<void> notify(const std::string& title, const std::string& body);
  // Test builds: the menu as the user would use it.
  void activate(std::string_view id);

  // True when the message was the icon's (clicks, menu, Explorer restarted).
  bool handle(UINT message, WPARAM wparam, LPARAM lparam);

 private:
  void show_menu(POINT at);
  NOTIFYICONDATAW data() const;

  HWND owner_;
  HICON icon_;
  HICON large_;
  MenuHandler on_menu_;
  std::string open_ = "Open";
  std::string quit_ = "Quit";
  UINT taskbar_created_;
  bool added_ = false;
  bool version4_ = false;  // clicks come as NIN_SELECT, NIN_KEYSELECT and WM_CONTEXTMENU
};

}  // namespace launcher::shell
