#pragma once
#include <chrono>
#include <cstddef>
#include <deque>

// What the main window does, whatever the toolkit draws it with.
namespace launcher::shell {

// A page process that keeps dying is not brought back for ever: the third end within a minute
// stops the launcher with a message instead of a window that flickers or stays blank.
class PageCrashes {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kLimit = 3;
  static constexpr std::chrono::seconds kWindow{60};

  // Counts an end of the page process at `now`: true when the page is to be given up on, false
  // when it is to be loaded again.
  bool give_up_after_end(Clock::time_point now = Clock::now());
  // The ends counted within the last minute.
  std::size_t recent() const { return ends_.size(); }

 private:
  std::deque<Clock::time_point> ends_;
};

enum class CloseAction { Quit, HideToTray, Minimise };

// The window's close button (or the page's): quits unless the player keeps the launcher in the
// tray. A hidden window with no icon to bring it back would be lost: it stays on the taskbar.
CloseAction close_action(bool close_to_tray, bool tray_icon_shown);

}  // namespace launcher::shell
