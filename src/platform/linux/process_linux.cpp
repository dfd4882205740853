#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/environment.hpp"
#include "platform/process.hpp"

extern char** environ;

namespace launcher::platform {
namespace {

// Processes we stopped watching. They keep running; once they end they are reaped here so
// that a launcher left open for days does not collect zombies.
std::mutex g_abandoned_mutex;
std::vector<pid_t> g_abandoned;

void reap_abandoned() {
  std::lock_guard lock(g_abandoned_mutex);
  std::erase_if(g_abandoned, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

// 0 while the child runs, its pid once it has ended, -1 when the wait fails.
pid_t poll_child(pid_t pid) {
  pid_t r = -1;
  do {
    r = waitpid(pid, nullptr, WNOHANG);
  } while (r < 0 && errno == EINTR);
  return r;
}

// The game starts with default signal handling and its own session, so neither the launcher's
// ignored signals nor a Ctrl-C in the terminal that started the launcher reach it.
int detach_attributes(posix_spawnattr_t& attr) {
  sigset_t all, none;
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  sigemptyset(&none);
  int rc = posix_spawnattr_setsigdefault(&attr, &all);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&attr, &none);
  if (rc == 0) rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
  return rc;
}

// Downloaded files carry no mode, so the game's program arrives without its execute bit.
// Grant it to whoever may read the file, as an installer would; a failure shows at spawn.
// The mode is set on the opened file: a link in its place is not followed, so no file
// outside the install folder changes mode.
void make_executable(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) {
    mode_t add = 0;
    if ((st.st_mode & S_IRUSR) != 0) add |= S_IXUSR;
    if ((st.st_mode & S_IRGRP) != 0) add |= S_IXGRP;
    if ((st.st_mode & S_IROTH) != 0) add |= S_IXOTH;
    (void)::fchmod(fd, (st.st_mode & 07777) | add);
  }
  ::close(fd);
}

// `set` holds "NAME=value" texts that replace or add to the inherited ones.
std::vector<char*> game_environment(std::vector<std::string>& set) {
  std::vector<char*> out;
  for (char** var = environ; *var != nullptr; ++var) {
    std::string_view text(*var);
    auto name = text.substr(0, text.find('=') + 1);  // with its '='
    bool replaced = std::any_of(set.begin(), set.end(), [&](const std::string& s) { return s.starts_with(name); });
    if (!launcher_only_variable(name.substr(0, name.size() - 1)) && !replaced) out.push_back(*var);
  }
  for (auto& var : set) out.push_back(var.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : id_(std::exchange(other.id_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    ChildProcess old(std::move(*this));
    id_ = std::exchange(other.id_, -1);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (id_ <= 0) return;
  std::lock_guard lock(g_abandoned_mutex);
  g_abandoned.push_back(static_cast<pid_t>(id_));
}

bool ChildProcess::running() {
  reap_abandoned();
  if (id_ <= 0) return false;
  if (poll_child(static_cast<pid_t>(id_)) == 0) return true;
  id_ = -1;  // ended, or no longer ours: nothing left to poll
  return false;
}

std::expected<ChildProcess, std::string> spawn_process(const std::filesystem::path& program,
                                                      const std::filesystem::path& working_dir,
                                                      const StartOptions& options) {
  reap_abandoned();
  // The child changes folder before exec, so a relative program path would be looked up there.
  std::error_code ec;
  std::string path = std::filesystem::absolute(program, ec).string();
  if (ec) return std::unexpected(ec.message());
  make_executable(path);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  int rc = posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
  // Only the standard streams go along: the game has no business with our logs or sockets.
  // Its output joins ours on standard error, so the headless runner's standard output stays
  // its JSON lines (and a pipe reading them is not held open by the game); it reads nothing.
  if (rc == 0) rc = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (rc == 0) rc = detach_attributes(attr);
  pid_t pid = -1;
  std::vector<std::string> args = options.args;
  std::vector<char*> argv{path.data()};
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> set;
  for (const auto& [name, value] : options.variables) set.push_back(name + "=" + value);
  auto env = game_environment(set);
  if (rc == 0) rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), env.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::unexpected(std::string(std::strerror(rc)));
  ChildProcess child;
  child.id_ = pid;
  return child;
}

}  // namespace launcher::platform
