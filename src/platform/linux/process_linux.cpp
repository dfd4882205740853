#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/environment.hpp"
#include "platform/linux/unique_fd.hpp"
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

std::string read_proc(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The session of a process, from /proc/PID/stat (after the name, which may hold anything).
std::optional<long> session_of(const std::string& pid) {
  std::string stat = read_proc("/proc/" + pid + "/stat");
  auto end = stat.rfind(')');
  if (end == std::string::npos) return std::nullopt;
  char state = 0;
  long parent = 0, group = 0, session = 0;
  if (std::sscanf(stat.c_str() + end + 1, " %c %ld %ld %ld", &state, &parent, &group, &session) != 4) return std::nullopt;
  return session;
}

// Whether the process maps the file (device "MAJOR:MINOR" in hexadecimal, and inode).
bool maps_file(const std::string& pid, const std::string& device, const std::string& inode) {
  std::istringstream maps(read_proc("/proc/" + pid + "/maps"));
  std::string range, perms, offset, dev, ino;
  for (std::string line; std::getline(maps, line);) {
    std::istringstream fields(line);
    if (fields >> range >> perms >> offset >> dev >> ino && ino == inode && dev == device) return true;
  }
  return false;
}

// Whether a process of the session led by `leader` maps the file.
bool session_maps(pid_t leader, const struct stat& file) {
  char device[32];
  std::snprintf(device, sizeof device, "%02x:%02x", ::major(file.st_dev), ::minor(file.st_dev));
  std::string inode = std::to_string(file.st_ino);
  if (maps_file(std::to_string(leader), device, inode)) return true;
  UniqueDir proc(::opendir("/proc"));
  if (!proc) return false;
  while (dirent* entry = ::readdir(proc.get())) {
    std::string pid = entry->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos || session_of(pid) != leader) continue;
    if (maps_file(pid, device, inode)) return true;
  }
  return false;
}

// Stops every process of the session led by `leader`, its own groups included.
void stop_session(pid_t leader) {
  ::kill(-leader, SIGKILL);
  UniqueDir proc(::opendir("/proc"));
  while (dirent* entry = proc ? ::readdir(proc.get()) : nullptr) {
    std::string pid = entry->d_name;
    if (pid.find_first_not_of("0123456789") == std::string::npos && session_of(pid) == leader) {
      ::kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);
    }
  }
}

}  // namespace

Result<void> ChildProcess::wait_until_running(const std::filesystem::path& program, std::chrono::milliseconds limit) {
  struct stat file {};
  if (::stat(program.c_str(), &file) != 0) return fail(Code::Launch, std::strerror(errno));
  auto pid = static_cast<pid_t>(id_);
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r < 0 && errno == EINTR) continue;
    if (r != 0) {
      id_ = -1;  // ended (or no longer ours): nothing left to poll
      if (r == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
      if (r == pid && WIFEXITED(status)) return fail(Code::Launch, "ended with status " + std::to_string(WEXITSTATUS(status)) + " before the game started");
      if (r == pid && WIFSIGNALED(status)) return fail(Code::Launch, "ended by signal " + std::to_string(WTERMSIG(status)) + " before the game started");
      return fail(Code::Launch, "lost before the game started");
    }
    if (session_maps(pid, file)) return {};
    if (std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The child leads its session (it was started with setsid): all of it goes.
  stop_session(pid);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  id_ = -1;
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  return fail(Code::Launch, "had not started the game after " + std::to_string(seconds) + " s: stopped");
}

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

Result<ChildProcess> spawn_process(const std::filesystem::path& program, const std::filesystem::path& working_dir,
                                   const StartOptions& options) {
  reap_abandoned();
  // The child changes folder before exec, so a relative program path would be looked up there.
  std::error_code ec;
  std::string path = std::filesystem::absolute(program, ec).string();
  if (ec) return fail(Code::Launch, ec.message());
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
  if (rc != 0) return fail(Code::Launch, std::strerror(rc));
  ChildProcess child;
  child.id_ = pid;
  return child;
}

}  // namespace launcher::platform
