/*
 * Maps command names to their bodies and runs each body where its table row says. dispatch looks
 * the name up, then either runs the body and replies before returning, or posts the work to the
 * task runner and returns at once, leaving the reply to the task. Both ways go through
 * answer_call, so an exception from a body becomes an error string.
 */
#include "lib/commands.hpp"

#include <array>

#include "lib/commands/command_bodies.hpp"

namespace launcher {
namespace {

enum class Runs { MainThread, Task };

struct Entry {
  std::string_view name;
  Runs runs;
  Result<Json> (*body)(CommandContext&, const Json&);
};

constexpr std::array kTable{
    Entry{"game_check", Runs::Task, commands::game_check},
    Entry{"game_sync", Runs::Task, commands::game_sync},
    Entry{"game_cancel", Runs::MainThread, commands::game_cancel},
    // Waits, through Wine, until the game runs: off the main thread.
    Entry{"game_launch", Runs::Task, commands::game_launch},
    Entry{"game_options_get", Runs::MainThread, commands::game_options_get},
    Entry{"game_options_set", Runs::MainThread, commands::game_options_set},
    Entry{"settings_get", Runs::MainThread, commands::settings_get},
    Entry{"settings_set_options", Runs::MainThread, commands::settings_set_options},
    Entry{"settings_set_install_dir", Runs::MainThread, commands::settings_set_install_dir},
    // Both ask the chosen Wine its version: off the main thread.
    Entry{"settings_get_wine", Runs::Task, commands::settings_get_wine},
    Entry{"settings_set_wine", Runs::Task, commands::settings_set_wine},
    Entry{"tray_set_labels", Runs::MainThread, commands::tray_set_labels},
    Entry{"support_log", Runs::MainThread, commands::support_log},
};

const Entry* lookup(std::string_view name) {
  for (const auto& entry : kTable) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

CommandResult run(const Entry& entry, CommandContext& ctx, const Json& args) {
  return answer_call([&] { return entry.body(ctx, args); });
}

}  // namespace

bool CommandTable::has(std::string_view name) { return lookup(name) != nullptr; }

bool CommandTable::dispatch(std::string_view name, Json args, Reply reply) {
  const Entry* entry = lookup(name);
  // False means the name is not in the table: no body has run and reply has not been called.
  if (entry == nullptr) return false;
  if (entry->runs == Runs::MainThread) {
    reply(run(*entry, context_, args));
    return true;
  }
  // The task can run after this call has returned, so it holds its own context copy and takes over
  // args and reply. The entry pointer stays valid because kTable has static storage.
  tasks_.post([entry, ctx = context_, args = std::move(args), reply = std::move(reply)]() mutable {
    reply(run(*entry, ctx, args));
  });
  return true;
}

}  // namespace launcher
