/*
 * Counts page ends in a sliding window and maps two flags to a close action.
 */
#include "shell/common/window_rules.hpp"

namespace launcher::shell {

bool PageCrashes::give_up_after_end(Clock::time_point now) {
  ends_.push_back(now);
  while (!ends_.empty() && now - ends_.front() > kWindow) ends_.pop_front();
  // Ends at 0, 30 and 60 s count as three.
  return ends_.size() >= kLimit;
}

CloseAction close_action(bool close_to_tray, bool tray_icon_shown) {
  if (!close_to_tray) return CloseAction::Quit;
  return tray_icon_shown ? CloseAction::HideToTray : CloseAction::Minimise;
}

}  // namespace launcher::shell
