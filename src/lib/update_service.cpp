/*
 * Runs update checks and installations on one worker thread and assembles the configuration they
 * use. start() is the gate: running_ admits one job, whose result goes to the caller's answer on
 * the worker, and a follow-up may run after that. check() leaves the update it finds in pending_
 * under mutex_ and install() copies it from there, so a check must have found one first. stop()
 * raises the shared cancel flag and joins the worker.
 */
#include "lib/update_service.hpp"

#include "base/log.hpp"
#include "build_config.hpp"
#include "platform/environment.hpp"
#include "platform/self_update.hpp"
#include "settings/settings.hpp"
#include "update/minisign.hpp"

namespace launcher {
namespace {

// Test builds may pretend to be an older version, to be offered the demo realm's update.
// The variable is taken away at once, so the restarted launcher tells its own version.
std::string running_version() {
#ifdef DUSKHOLLOW_TEST_HOOKS
  // Static because the first call removes the variable: later calls must still get the same
  // version.
  static const std::string version = [] {
    auto pretend = platform::process_environment().get("DUSKHOLLOW_TEST_VERSION");
    platform::remove_process_variable("DUSKHOLLOW_TEST_VERSION");
    return pretend && !pretend->empty() ? *pretend : std::string(build::kVersion);
  }();
  return version;
#else
  return build::kVersion;
#endif
}

// Test builds may read another loopback feed, so a test can serve its own on a free port.
std::string feed_url() {
#ifdef DUSKHOLLOW_TEST_HOOKS
  auto other = platform::process_environment().get("DUSKHOLLOW_TEST_FEED_URL");
  platform::remove_process_variable("DUSKHOLLOW_TEST_FEED_URL");
  if (other && !other->empty()) return *other;
#endif
  return build::kUpdateFeedUrl;
}

}  // namespace

// Tells the real build version even when running_version() pretends another. When no key can be
// read from the build, the two key fields keep their defaults.
update::BuildFacts this_build_facts() {
  update::BuildFacts facts;
  facts.version = build::kVersion;
  facts.origin = build::kSiteOrigin;
  if (auto key = update::public_key_names(build::kUpdatePublicKey)) {
    facts.update_key = key->line;
    facts.update_key_id = key->id;
  }
  facts.test_hooks = build::kTestHooks;
  facts.build_type = build::kBuildType;
  return facts;
}

update::UpdaterConfig build_updater_config() {
  update::UpdaterConfig config;
  config.feed_url = feed_url();
  config.public_key = build::kUpdatePublicKey;
  config.current_version = running_version();
  config.platform_keys = platform::update_platform_keys();
  config.loopback_http = std::string_view(build::kSiteOrigin).starts_with("http://");
  config.transfer = update::default_transfer();
  if (auto program = platform::running_program()) config.program = *program;
  config.build_facts = this_build_facts();
  if (auto folders = settings::find_user_folders(platform::process_environment())) {
    if (auto local = folders->local) config.attempt_record = *local / "update-attempt.json";
  }
  return config;
}

UpdateService::UpdateService(update::UpdaterConfig config, std::function<void()> end_process)
    : config_(std::move(config)), end_process_(std::move(end_process)) {}

// The worker uses this object's members, and destroying a joinable std::thread ends the process,
// so the join must come first.
UpdateService::~UpdateService() { stop(); }

// The flag is not lowered again, so a job started after this sees it raised from the beginning.
void UpdateService::stop() {
  cancel_->store(true);
  if (worker_.joinable()) worker_.join();
}

void UpdateService::remove_stale_files() {
  if (!config_.program.empty()) platform::remove_stale_update_files(config_.program);
}

// The exchange tests and sets running_ in one step, so the second of two simultaneous calls is
// turned away, with its answer given on the caller's thread. The join may still wait for the
// previous job's answer and follow-up, which run after running_ falls. Neither may call start() or
// stop() directly, as a thread cannot join itself.
bool UpdateService::start(std::function<Result<Json>()> work, Answer answer, std::function<void()> then) {
  if (running_.exchange(true)) {
    answer(fail(Code::Text, "updater: a check or installation is already running"));
    return false;
  }
  if (worker_.joinable()) worker_.join();  // the last one has ended: running_ was false
  worker_ = std::thread([this, work = std::move(work), answer = std::move(answer), then = std::move(then)] {
    Result<Json> result = work();
    // Free before the answer: whoever gets it may start the next step at once.
    running_ = false;
    answer(std::move(result));
    if (then) then();
  });
  return true;
}

void UpdateService::check(Answer answer) {
  if (config_.public_key.empty() || config_.program.empty()) return answer(Json());
  start(
      [this]() -> Result<Json> {
        // A failed check returns here and keeps the earlier pending_; one that finds nothing
        // clears it.
        auto found = TRY(update::check_for_update(config_, cancel_));
        std::lock_guard lock(mutex_);
        pending_ = std::move(found);
        return pending_ ? update::describe(*pending_, config_.current_version) : Json();
      },
      std::move(answer));
}

// `events` is held by reference until the job ends, so it must outlive the run. The update is
// copied, not taken, so a failed installation can be tried again without another check.
void UpdateService::install(EventSink& events, Answer answer) {
  std::optional<update::Update> update;
  {
    std::lock_guard lock(mutex_);
    update = pending_;
  }
  if (!update) return answer(fail(Code::Text, "updater: no update to install; check first"));
  // Shared between the job and its follow-up, which are separate closures. It stays false when the
  // installation fails, so end_process_ runs only on a handover, and after the answer.
  auto handed_over = std::make_shared<bool>(false);
  start(
      [this, handed_over, &events, update = std::move(*update)]() -> Result<Json> {
        auto send = [&events](const char* name, Json data) {
          Json event{{"event", name}};
          if (!data.is_null()) event["data"] = std::move(data);
          events.emit("updater-progress", event);
        };
        update::InstallEvents progress{
            .started = [&](std::optional<std::uint64_t> length) {
              send("Started", Json{{"contentLength", length ? Json(*length) : Json()}});
            },
            .progress = [&](std::uint64_t bytes) { send("Progress", Json{{"chunkLength", bytes}}); },
            .finished = [&] { send("Finished", Json()); },
        };
        auto installed = TRY(update::install_update(config_, update, progress, cancel_));
        log::info("updater: " + update.version + " is in place");
        *handed_over = installed == platform::Handover::Exit;
        return Json();
      },
      std::move(answer), [this, handed_over] {
        if (*handed_over) end_process_();
      });
}

}  // namespace launcher
