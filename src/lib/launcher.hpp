#pragma once
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/process.hpp"

namespace launcher {

// The one piece of mutable native state that commands share. Lives from start-up to exit.
class Launcher {
 public:
  // Set by game_cancel, cleared when a run starts; a run holds its own reference.
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);

  // How long a game started through Wine may take to run: the first start in a new prefix sets
  // it up for a while, but a Wine that hangs must not count as a running game for ever.
  std::chrono::milliseconds game_start_limit{std::chrono::minutes(2)};

  // Takes the busy flag for a run. False when a run is already active.
  bool try_begin_run();
  void end_run();
  bool run_active();

  // The game started by the last launch; a newer launch replaces it (the old one keeps running).
  void set_game(platform::ChildProcess process);
  // Zero-wait poll; forgets the process once it has ended.
  bool game_running();

 private:
  std::mutex busy_mutex_;
  bool busy_ = false;
  std::mutex game_mutex_;
  std::optional<platform::ChildProcess> game_;
};

// Holds the busy flag for the length of a run, however the run ends.
class RunGuard {
 public:
  explicit RunGuard(Launcher& launcher) : launcher_(launcher), owned_(launcher.try_begin_run()) {}
  ~RunGuard() {
    if (owned_) launcher_.end_run();
  }
  RunGuard(const RunGuard&) = delete;
  RunGuard& operator=(const RunGuard&) = delete;
  bool owned() const { return owned_; }

 private:
  Launcher& launcher_;
  bool owned_;
};

}  // namespace launcher
