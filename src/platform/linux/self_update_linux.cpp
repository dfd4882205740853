#include "platform/self_update.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.hpp"
#include "platform/linux/unique_fd.hpp"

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

Result<void> can_replace_program(const std::filesystem::path& program) {
  auto folder = program.parent_path();
  if (::access(folder.c_str(), W_OK) != 0) {
    return fail(Code::Disk, "the launcher's folder " + path_text(folder) + " is not writable (" +
                                std::strerror(errno) + "); updates come with the system's packages");
  }
  return {};
}

Result<std::filesystem::path> update_folder(const std::filesystem::path& program) {
  TRY(can_replace_program(program));
  return program.parent_path();
}

std::vector<std::string> update_platform_keys() { return {"linux-x86_64"}; }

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
