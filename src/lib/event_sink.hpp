#pragma once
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

}  // namespace launcher
