#include "platform/self_update.hpp"

#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include "base/log.hpp"
#include "platform/files.hpp"
#include "platform/linux/unique_fd.hpp"

extern char** environ;

namespace launcher::platform {
namespace {

std::unexpected<Error> system_failure(const std::string& what) {
  return fail(Code::Disk, what + ": " + std::strerror(errno));
}

}  // namespace

// Read once: after an update has replaced the file, the system names the running image
// "<path> (deleted)", while the program to start again is the new file at the same path.
Result<std::filesystem::path> running_program() {
  static const Result<std::filesystem::path> program = []() -> Result<std::filesystem::path> {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return fail(Code::Disk, "cannot find the running program: " + ec.message());
    return path;
  }();
  return program;
}

Result<void> can_replace_program(const std::filesystem::path& program, const std::filesystem::path& dpkg_info) {
  auto folder = program.parent_path();
  if (::access(folder.c_str(), W_OK) != 0) {
    return fail(Code::Disk, "the launcher's folder " + path_text(folder) + " is not writable (" +
                                std::strerror(errno) + "); updates come with the system's packages");
  }
  // Replaced behind dpkg's back, the package's files would no longer be what dpkg recorded.
  if (auto package = installing_package(program, dpkg_info)) {
    return fail(Code::Disk, path_text(program) + " belongs to the package " + *package +
                                "; updates come with the system's packages");
  }
  return {};
}

std::optional<std::string> installing_package(const std::filesystem::path& program,
                                              const std::filesystem::path& dpkg_info) {
  std::string line = "\n" + program.string() + "\n";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dpkg_info, ec)) {
    const auto& path = entry.path();
    if (path.extension() != ".list") continue;
    auto text = read_file(path);
    if (text && ("\n" + *text).find(line) != std::string::npos) {
      std::string package = path.stem().string();
      return package.substr(0, package.find(':'));  // "duskhollow:amd64" on multi-arch systems
    }
  }
  return std::nullopt;
}

Result<std::filesystem::path> update_folder(const std::filesystem::path& program) {
  TRY(can_replace_program(program));
  return program.parent_path();
}

std::vector<std::string> update_platform_keys() { return {"linux-x86_64"}; }

// The new program itself is the update file.
bool update_archives_accepted() { return false; }

// flock, not fcntl locks: it belongs to the open file, so no other descriptor of this process
// can drop it by closing the same file.
void hold_update_file(std::FILE* file) { ::flock(::fileno(file), LOCK_EX | LOCK_NB); }

// The file is asked for its build facts, which it cannot be while open for writing (ETXTBSY):
// a read-only descriptor of the same file takes over the hold. Another launcher's clean-up that
// slips in between can only unlink it, and then the rename into place fails; nothing is lost.
void update_file_written(UniqueFile& file) {
  if (!file || std::fflush(file.get()) != 0) return;
  std::string self = "/proc/self/fd/" + std::to_string(::fileno(file.get()));
  UniqueFd reader(::open(self.c_str(), O_RDONLY | O_CLOEXEC));
  if (!reader) return;
  std::FILE* replacement = ::fdopen(reader.get(), "rb");
  if (replacement == nullptr) return;
  reader.release();
  file.reset(replacement);
  ::flock(::fileno(replacement), LOCK_EX | LOCK_NB);
}

void remove_stale_update_files(const std::filesystem::path& program) {
  std::string prefix = update_file_prefix(program);
  UniqueFd folder(::open(program.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return;
  DIR* listing = ::fdopendir(::dup(folder.get()));
  if (listing == nullptr) return;
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(listing)) {
    if (std::string_view(entry->d_name).starts_with(prefix)) names.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  for (const auto& name : names) {
    UniqueFd fd(::openat(folder.get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;  // another launcher is receiving it
    if (::unlinkat(folder.get(), name.c_str(), 0) == 0) {
      log::info("updater: removed " + name + ", an update left unfinished (" + std::to_string(st.st_size) + " bytes)");
    }
  }
}

Result<void> check_update_file(const std::filesystem::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return system_failure("cannot open the update file");
  Elf64_Ehdr header{};
  ssize_t n = ::pread(fd.get(), &header, sizeof header, 0);
  bool program = n == static_cast<ssize_t>(sizeof header) && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
                 header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_ident[EI_DATA] == ELFDATA2LSB &&
                 (header.e_type == ET_EXEC || header.e_type == ET_DYN) && header.e_machine == EM_X86_64;
  // Renamed over the launcher, anything else would leave a program that no longer starts.
  if (!program) return fail(Code::Text, "updater: the update file is not an x86-64 Linux program");
  return {};
}

Result<std::optional<std::string>> ask_build_facts(const std::filesystem::path& file) {
  if (::chmod(file.c_str(), 0700) != 0) return system_failure("cannot make the update file executable");
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return system_failure("cannot ask the update program");
  UniqueFd read_end(out[0]), write_end(out[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string program = file.string();
  char flag[] = "--build-info";
  char* argv[] = {program.data(), flag, nullptr};
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  write_end.reset();
  if (rc != 0) return fail(Code::Text, std::string("updater: cannot start the update program: ") + std::strerror(rc));

  // A program that does not know the question would start as a launcher: it gets a while, no more.
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool timed_out = false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd wait{read_end.get(), POLLIN, 0};
    int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[4096];
    ssize_t n = ::read(read_end.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (text.size() + static_cast<std::size_t>(n) > (64u << 10)) {
      timed_out = true;  // far more than any answer: not one
      break;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (timed_out) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) return fail(Code::Text, "updater: the update program does not answer --build-info");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return fail(Code::Text, "updater: the update program fails at --build-info (status " + std::to_string(status) + ")");
  }
  return text;
}

Result<Handover> hand_over_update(const std::filesystem::path& program, const std::filesystem::path& file) {
  struct stat old {};
  if (::stat(program.c_str(), &old) != 0) return system_failure("cannot read the running program");
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return system_failure("cannot open the update file");
  if (::fchmod(fd.get(), old.st_mode & 07777) != 0) return system_failure("cannot set the update file's mode");
  if (::fsync(fd.get()) != 0) return system_failure("cannot flush the update file");
  // One rename: whoever starts the program sees the old file or the new one, never a mix.
  if (::rename(file.c_str(), program.c_str()) != 0) return system_failure("cannot put the update in place");
  UniqueFd folder(::open(program.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder) ::fsync(folder.get());
  return Handover::Restart;
}

}  // namespace launcher::platform
