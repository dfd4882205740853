#pragma once
#include <future>

#include "lib/commands.hpp"

namespace launcher::testing {

// Collects events for assertions.
class RecordingSink final : public EventSink {
 public:
  void emit(std::string_view event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(event), payload});
  }
  std::vector<std::pair<std::string, Json>> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, Json>> events_;
};

// A command table over a test environment, its folders worked out as at start-up; `call` waits
// for the answer, whichever thread it runs on.
struct CommandHarness {
  explicit CommandHarness(const platform::Environment& env, WindowShell* shell = nullptr)
      : folders(settings::find_user_folders(env)), table({launcher, env, folders, sink, shell}, tasks) {}

  CommandResult call(std::string_view name, Json args = Json::object()) {
    std::promise<CommandResult> answer;
    auto future = answer.get_future();
    if (!table.dispatch(name, std::move(args), [&](CommandResult r) { answer.set_value(std::move(r)); })) {
      return std::unexpected(std::string("unknown command"));
    }
    return future.get();
  }

  Result<settings::UserFolders> folders;
  Launcher launcher;
  RecordingSink sink;
  TaskRuntime tasks;
  CommandTable table;
};

}  // namespace launcher::testing
