#pragma once
#include <expected>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace launcher {

// Where "install-progress" and other events go: the window's page, or the headless runner's
// output. Called from worker threads; implementations hand the event to their own thread.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, const Json& payload) = 0;
};

// The window side that a few commands reach: absent in the headless runner.
class WindowShell {
 public:
  virtual ~WindowShell() = default;
  virtual void minimize_main_window() = 0;
  // Renames the tray menu's items; the error is the failure's text.
  virtual std::expected<void, std::string> set_tray_labels(const std::string& open, const std::string& quit) = 0;
};

}  // namespace launcher
