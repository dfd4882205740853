#pragma once
#include <string>

#include "base/error.hpp"

namespace launcher {

// The window side that a few commands reach: absent in the headless runner.
class WindowShell {
 public:
  virtual ~WindowShell() = default;
  // Callable from any thread (game_launch runs as a task).
  virtual void minimize_main_window() = 0;
  // Renames the tray menu's items; the error is the failure's text.
  virtual Result<void> set_tray_labels(const std::string& open, const std::string& quit) = 0;
};

}  // namespace launcher
