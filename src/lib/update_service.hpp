#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/error.hpp"
#include "base/json.hpp"
#include "lib/event_sink.hpp"
#include "update/updater.hpp"

namespace launcher {

// The self-update facility behind the page's shell:updater.* operations. Checks and
// installations run on a thread of their own, one at a time; the update found by the last
// check is kept for the installation.
class UpdateService {
 public:
  using Answer = std::function<void(Result<Json>)>;

  // `end_process` ends the launcher when a setup program takes over (Windows).
  UpdateService(update::UpdaterConfig config, std::function<void()> end_process);
  ~UpdateService();
  UpdateService(const UpdateService&) = delete;
  UpdateService& operator=(const UpdateService&) = delete;

  // Answers the update's description, or null.
  void check(Answer answer);
  // Reports "updater-progress" events to `events`; answers null once the new version is in
  // place (the page then asks for the restart).
  void install(EventSink& events, Answer answer);
  // Cancels what runs and waits for it; a half-received file is removed.
  void stop();
  // Removes what an earlier launcher, ended during a download, left beside the program.
  void remove_stale_files();

 private:
  // Runs `work` on the worker, answers its result, then runs `then` (when given).
  bool start(std::function<Result<Json>()> work, Answer answer, std::function<void()> then = {});

  update::UpdaterConfig config_;
  std::function<void()> end_process_;
  std::mutex mutex_;
  std::optional<update::Update> pending_;
  std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool> running_ = false;
  std::thread worker_;
};

// The updater as this build configures it: the site's feed, the build's key, this program.
// Without a key, or when this program cannot be found, the check answers null.
update::UpdaterConfig build_updater_config();

// What this build was made for, as `duskhollow --build-info` prints it.
update::BuildFacts this_build_facts();

}  // namespace launcher
