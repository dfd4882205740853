/*
 * Guards the busy flag and the last started game with separate mutexes, so polling the game does
 * not hold up a run that begins or ends.
 */
#include "lib/launcher.hpp"

namespace launcher {

bool Launcher::try_begin_run() {
  std::lock_guard lock(busy_mutex_);
  // Test and set happen under one lock, so two callers cannot both get true.
  if (busy_) return false;
  busy_ = true;
  return true;
}

void Launcher::end_run() {
  std::lock_guard lock(busy_mutex_);
  busy_ = false;
}

bool Launcher::run_active() {
  std::lock_guard lock(busy_mutex_);
  return busy_;
}

void Launcher::set_game(platform::ChildProcess process) {
  std::lock_guard lock(game_mutex_);
  game_ = std::move(process);
}

bool Launcher::game_running() {
  std::lock_guard lock(game_mutex_);
  if (!game_) return false;
  if (game_->running()) return true;
  game_.reset();
  return false;
}

}  // namespace launcher
