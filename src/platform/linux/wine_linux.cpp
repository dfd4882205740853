#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/unique_fd.hpp"
#include "platform/wine.hpp"

extern char** environ;

namespace launcher::platform {
namespace {

// Reads what the child writes until the first line ends, the pipe closes or the time is up.
Result<std::string> read_first_line(int fd, std::chrono::steady_clock::time_point end) {
  std::string out;
  char buffer[256];
  while (out.find('\n') == std::string::npos && out.size() < 4096) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return fail(Code::Launch, "no answer in time");
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return fail(Code::Launch, std::strerror(errno));
    if (ready == 0) continue;
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(Code::Launch, std::strerror(errno));
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  out = out.substr(0, out.find('\n'));
  if (!out.empty() && out.back() == '\r') out.pop_back();
  if (out.empty()) return fail(Code::Launch, "it printed no version");
  return out;
}

}  // namespace

bool windows_programs_need_wine() { return true; }

bool runnable_file(const std::filesystem::path& program) {
  struct stat st {};
  // Folders can carry execute bits too, hence the test for a regular file. Links are followed.
  return ::stat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(program.c_str(), X_OK) == 0;
}

std::optional<std::filesystem::path> find_on_path(std::string_view name, const Environment& env) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  std::string path = env.get("PATH").value_or("");
  std::size_t start = 0;
  for (;;) {
    std::size_t colon = path.find(':', start);
    std::string folder = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // An empty entry means the current folder: "/usr/bin::/bin" searches /usr/bin, then ".", then
    // /bin. An unset PATH is one empty entry.
    std::filesystem::path candidate = (folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder)) / name;
    if (runnable_file(candidate)) return candidate;
    if (colon == std::string::npos) return std::nullopt;
    start = colon + 1;
  }
}

Result<std::string> program_version(const std::filesystem::path& program, std::chrono::milliseconds limit) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return fail(Code::Launch, std::strerror(errno));
  UniqueFd read_end(pipe_fds[0]);
  UniqueFd write_end(pipe_fds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only the version line is wanted: Wine's hints on standard error are dropped.
  int rc = posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDOUT_FILENO);
  if (rc == 0) rc = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::string path = program.string();
  std::string flag = "--version";
  char* argv[] = {path.data(), flag.data(), nullptr};
  // A group of its own, so that whatever it starts in turn can be stopped with it.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (rc == 0) rc = posix_spawnattr_setpgroup(&attr, 0);
  if (rc == 0) rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  if (rc == 0) rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail(Code::Launch, std::strerror(rc));
  write_end = UniqueFd();
  auto line = read_first_line(read_end.get(), std::chrono::steady_clock::now() + limit);
  read_end = UniqueFd();
  // Nothing of the probe outlives it: neither the program still running after its line (or its
  // time) nor what it forked. The group is stopped before the program is reaped, while its
  // number cannot have passed to another group.
  ::kill(-pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return line;
}

}  // namespace launcher::platform
