#pragma once
#include <chrono>
#include <thread>

namespace launcher::testing {

// Polls `ready` until it holds or `limit` passes, so a broken case fails instead of hanging.
template <class Ready>
bool wait_until(Ready ready, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace launcher::testing
