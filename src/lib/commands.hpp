#pragma once
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/json.hpp"
#include "lib/boundary.hpp"
#include "lib/event_sink.hpp"
#include "lib/launcher.hpp"
#include "lib/tasks.hpp"
#include "lib/window_shell.hpp"
#include "platform/environment.hpp"
#include "settings/settings.hpp"

namespace launcher {

// What a command gets from the shell besides its arguments.
struct CommandContext {
  Launcher& launcher;
  const platform::Environment& env;
  // Worked out once at start-up; a failure stays here, answered by each command that needs a folder.
  const Result<settings::UserFolders>& folders;
  EventSink& events;
  WindowShell* shell = nullptr;  // none in the headless runner
};

using Reply = std::function<void(CommandResult)>;

// The commands the page can call.
class CommandTable {
 public:
  CommandTable(CommandContext context, TaskRuntime& tasks) : context_(context), tasks_(tasks) {}

  // Main-thread commands answer before this returns; game_check and game_sync answer later,
  // from a worker thread. Returns false, without calling `reply`, for a name not in the table.
  bool dispatch(std::string_view name, Json args, Reply reply);

  static bool has(std::string_view name);

 private:
  CommandContext context_;
  TaskRuntime& tasks_;
};

}  // namespace launcher
