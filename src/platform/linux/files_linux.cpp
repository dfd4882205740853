#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "platform/files.hpp"
#include "platform/linux/unique_fd.hpp"

namespace launcher::platform {
namespace {

// Call it straight after the failing call, before another one can change errno.
std::error_code last_error() { return {errno, std::system_category()}; }

// The failure of the last system call, on `path`.
std::unexpected<Error> failed(const std::filesystem::path& path) { return std::unexpected(Error::disk(path, last_error())); }

constexpr std::string_view kTemporaryMark = ".tmp-";

std::filesystem::path temporary_beside(const std::filesystem::path& target) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  auto name = target.filename().string() + std::string(kTemporaryMark) + std::to_string(rng() % 1'000'000'000ULL);
  return target.parent_path() / name;
}

bool temporary_of(std::string_view name, std::string_view target) {
  if (!name.starts_with(target) || !name.substr(target.size()).starts_with(kTemporaryMark)) return false;
  auto digits = name.substr(target.size() + kTemporaryMark.size());
  return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
}

// A writer holds its temporary file locked until the rename: one that can be locked was left
// by a writer that died (a kill inside the write), and nobody will finish it.
void remove_stale_temporaries(const std::filesystem::path& target) {
  auto folder = target.parent_path();
  UniqueDir dir(::opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) return;
  int dir_fd = ::dirfd(dir.get());
  std::string name = target.filename().string();
  while (dirent* entry = ::readdir(dir.get())) {
    if (!temporary_of(entry->d_name, name)) continue;
    UniqueFd fd(::openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) (void)::unlinkat(dir_fd, entry->d_name, 0);
  }
}

// Creates the temporary file and locks it. The lock is checked to be on the file that still
// bears the name: another writer's clean-up may have taken it between the two calls.
UniqueFd create_locked_temporary(std::filesystem::path& temp, const std::filesystem::path& target, mode_t mode) {
  for (int tries = 0; tries < 8; ++tries) {
    temp = temporary_beside(target);
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
    if (!fd) {
      if (errno == EEXIST) continue;
      return fd;
    }
    struct stat held {}, named {};
    if (::flock(fd.get(), LOCK_EX) == 0 && ::fstat(fd.get(), &held) == 0 && ::lstat(temp.c_str(), &named) == 0 &&
        held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
      return fd;
    }
  }
  errno = EEXIST;
  return UniqueFd();
}

Result<void> write_all(int fd, std::string_view content, const std::filesystem::path& target) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed(target);
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::fsync(fd) != 0) return failed(target);
  return {};
}

FileMeta from_stat(const struct stat& st) {
  std::int64_t seconds = st.st_mtim.tv_sec;
  std::uint64_t mtime = 0;
  if (seconds >= 0) {
    // Nanoseconds are cut, not rounded: 5 s and 1,999,999 ns give 5001. This agrees with the floor
    // in mtime_millis.
    mtime = static_cast<std::uint64_t>(seconds) * 1000 + static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1'000'000;
  }
  return FileMeta{S_ISREG(st.st_mode), static_cast<std::uint64_t>(st.st_size), mtime};
}

}  // namespace

Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view content, FileAccess access) {
  remove_stale_temporaries(target);
  mode_t mode = access == FileAccess::Private ? 0600 : 0644;
  std::filesystem::path temp;
  UniqueFd fd = create_locked_temporary(temp, target, mode);
  if (!fd) return failed(target);
  auto written = write_all(fd.get(), content, target);
  // Renamed while still locked, so nobody takes the file for a dead writer's.
  bool renamed = written && ::rename(temp.c_str(), target.c_str()) == 0;
  if (written && !renamed) written = failed(target);
  if (!renamed) ::unlink(temp.c_str());
  if (fd.close() != 0 && written) written = failed(target);
  return written;
}

Result<void> create_install_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(Error::disk(folder, ec));
  return {};
}

std::optional<std::uint64_t> free_space(const std::filesystem::path& folder) {
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) != 0) return std::nullopt;
  // f_bavail, not f_bfree: the blocks kept for root are not the player's.
  return static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_frsize);
}

WrittenPages::WrittenPages(std::FILE* file) : descriptor_(::fileno(file)) {}

void WrittenPages::release(std::uint64_t written) const {
  // DONTNEED starts the writeback of dirty pages and drops the clean ones: what an earlier
  // call sent on its way is dropped by a later one.
  constexpr std::uint64_t kKept = 16u << 20;
  // With 20 MiB written, the first 4 MiB are released; up to 16 MiB nothing is.
  if (written <= kKept || descriptor_ < 0) return;
  (void)::posix_fadvise(descriptor_, 0, static_cast<off_t>(written - kKept), POSIX_FADV_DONTNEED);
}

Result<void> keep_private(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return failed(path);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return failed(path);
  mode_t keep = S_ISDIR(st.st_mode) ? 0700 : 0600;
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) == 0) return {};
  if (::fchmod(fd.get(), st.st_mode & keep) != 0) return failed(path);
  return {};
}

std::optional<std::uint64_t> file_system_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_dev);
}

std::optional<std::uint64_t> allocated_size(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_blocks) * 512;  // st_blocks counts 512-byte units
}

Result<std::optional<FileLock>> FileLock::try_take(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return failed(path);
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::optional<FileLock>();
    if (errno != EINTR) return failed(path);
  }
  return std::optional<FileLock>(FileLock(fd.release()));
}

FileLock::~FileLock() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));  // closing the last descriptor lets go
}

Result<void> create_private_folder(const std::filesystem::path& folder) {
  std::filesystem::path at;
  for (const auto& part : folder) {
    at /= part;
    if (::mkdir(at.c_str(), 0700) == 0 || errno == EEXIST) continue;
    if (errno == EACCES || errno == EROFS) continue;  // a parent we may not create in but may pass through
    return failed(folder);
  }
  // Folders an earlier version made 0755 are tightened; a link in the folder's place (as dotfile
  // managers make them) is used as the player set it up, when it leads to a folder.
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd && (errno == ELOOP || errno == ENOTDIR)) {
    struct stat link {}, target {};
    if (::lstat(folder.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return failed(folder);
    if (::stat(folder.c_str(), &target) != 0) return failed(folder);  // a link to nothing
    if (!S_ISDIR(target.st_mode)) return std::unexpected(Error::disk(folder, std::make_error_code(std::errc::not_a_directory)));
    return {};
  }
  if (!fd) return failed(folder);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return failed(folder);
  if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0 && ::fchmod(fd.get(), st.st_mode & 0700) != 0) {
    return failed(folder);
  }
  return {};
}

Result<std::string> read_file(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return failed(path);
  std::string content;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed(path);
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return content;
}

std::optional<FileMeta> read_meta(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return from_stat(st);
}

std::optional<FileMeta> read_meta_no_follow(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return from_stat(st);
}

// folder_ is declared before fd_ and so is set first, which lets the open use it. A failed open
// leaves -1, and read then goes by the full path.
FolderMeta::FolderMeta(std::filesystem::path folder)
    : folder_(std::move(folder)), fd_(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

FolderMeta::~FolderMeta() { UniqueFd(std::exchange(fd_, -1)); }

std::optional<FileMeta> FolderMeta::read(const std::string& relative) const {
  if (fd_ < 0) return read_meta_no_follow(folder_ / relative);  // the folder may appear later, or be unreadable
  struct stat st {};
  if (::fstatat(fd_, relative.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return from_stat(st);
}

UniqueFile open_file(const std::filesystem::path& path, const char* mode) {
  // The "e" is glibc's close-on-exec flag, which keeps the file from child processes.
  return UniqueFile(std::fopen(path.c_str(), (std::string(mode) + "e").c_str()));
}

UniqueFile open_own_file(const std::filesystem::path& path, const char* mode) {
  std::string_view m(mode);
  if (m == "wb") {
    // Most often nothing is there yet (a fresh partial file): made in one call, it needs no stat,
    // no mode change and no truncate. O_EXCL follows no link and opens no FIFO; the kernel
    // drops O_TRUNC for a file it has just made.
    if (std::FILE* made = std::fopen(path.c_str(), "wbxe")) return UniqueFile(made);
    if (errno != EEXIST) return nullptr;
  }
  int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;  // O_NONBLOCK: a planted FIFO must not hang the open
  if (m == "rb") {
    flags |= O_RDONLY;
  } else if (m == "ab") {
    flags |= O_WRONLY | O_CREAT | O_APPEND;
  } else if (m == "wb") {
    flags |= O_WRONLY | O_CREAT;
  } else if (m == "wbx") {
    flags |= O_WRONLY | O_CREAT | O_EXCL;  // whatever sits at the name (a hard link too) is left alone
  } else {
    errno = EINVAL;
    return nullptr;
  }
  UniqueFd fd(::open(path.c_str(), flags, 0666));
  if (!fd) return nullptr;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return nullptr;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : ELOOP;
    return nullptr;
  }
  // Truncated only once it is known to be a regular file, and only when it holds bytes: ext4
  // writes a file truncated to nothing out to the disk as soon as it is closed.
  if (m == "wb" && st.st_size != 0 && ::ftruncate(fd.get(), 0) != 0) return nullptr;
  if (::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return nullptr;
  std::FILE* file = ::fdopen(fd.get(), m == "rb" ? "rb" : m == "ab" ? "ab" : "wb");  // "wbx": made new, nothing to truncate
  if (file == nullptr) return nullptr;
  (void)fd.release();
  return UniqueFile(file);
}

Result<std::vector<ListedEntry>> list_folder(const std::string& folder) {
  UniqueDir dir(::opendir(folder.c_str()));
  if (!dir) return failed(folder);
  std::vector<ListedEntry> out;
  for (;;) {
    errno = 0;
    dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) break;
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    bool is_folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {  // some file systems leave the type to a stat
      struct stat st {};
      if (::lstat((folder + "/" + name).c_str(), &st) != 0) return failed(folder);
      is_folder = S_ISDIR(st.st_mode);
    }
    out.push_back({name, is_folder});
  }
  if (errno != 0) return failed(folder);
  return out;
}

bool ordinary_file_name(std::string_view) { return true; }

void fold_name_case(std::string& name) {
  // Bytes of non-ASCII letters lie outside A to Z and stay as they are, so the name remains valid
  // UTF-8 if it was.
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

}  // namespace launcher::platform
