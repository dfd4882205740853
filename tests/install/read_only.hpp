#pragma once
#include <filesystem>

#ifdef _WIN32
namespace launcher::testing {

// Windows ignores a read-only folder's attribute for the files in it, and Wine keeps no
// access lists: there is no way to make a folder unwritable here.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::filesystem::path) {}
  bool effective() const { return false; }
};

}  // namespace launcher::testing
#else
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace launcher::testing {

// Makes a folder unwritable while it lives. Root ignores permission bits, so for root the
// immutable attribute is set as well; `effective` is false where even that is refused.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::filesystem::path path) : path_(std::move(path)) {
    namespace fs = std::filesystem;
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_exec);
    if (geteuid() == 0) immutable_ = set_immutable(true);
  }
  ~ReadOnlyFolder() {
    if (immutable_) set_immutable(false);
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  bool effective() const { return geteuid() != 0 || immutable_; }

 private:
  bool set_immutable(bool on) {
    int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
  }

  std::filesystem::path path_;
  bool immutable_ = false;
};

}  // namespace launcher::testing
#endif
