#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/process.hpp"

extern char** environ;

namespace launcher::platform {

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : id_(std::exchange(other.id_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  id_ = std::exchange(other.id_, -1);
  return *this;
}

// A process we stop watching is left running; its exit status is reaped by nobody until we exit.
ChildProcess::~ChildProcess() = default;

bool ChildProcess::running() {
  if (id_ <= 0) return false;
  int status = 0;
  pid_t r = waitpid(static_cast<pid_t>(id_), &status, WNOHANG);
  if (r == 0) return true;
  id_ = -1;  // ended (or not ours any more): nothing left to poll
  return false;
}

std::expected<ChildProcess, std::string> spawn_process(const std::filesystem::path& program,
                                                      const std::filesystem::path& working_dir) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int rc = posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
  pid_t pid = -1;
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  if (rc == 0) rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::unexpected(std::string(std::strerror(rc)));
  ChildProcess child;
  child.id_ = pid;
  return child;
}

}  // namespace launcher::platform
