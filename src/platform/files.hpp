#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/error.hpp"

// The file system as the engine uses it: whole-file reads and atomic writes, one-call metadata,
// listings that do not follow links. Paths cross into text as UTF-8 on every system.
// A failure is a "disk" Error naming the path it failed on, with the system's code.
namespace launcher::platform {

// Who may read a file the launcher writes. Private: only the user (0600 on POSIX), for
// everything in the per-user folders; Shared: anyone (0644), for files other programs read.
enum class FileAccess { Private, Shared };

// Replaces `target` with `content` as one step: a temporary file in the same folder is
// written, flushed to disk and renamed over the target. A crash or a full disk leaves the
// old file whole. The folder must exist. The new file has `access`'s mode whatever the old
// one had. Temporary files of `target` that a killed writer left ("NAME.tmp-DIGITS") go first;
// one that a live writer holds stays.
Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view content,
                               FileAccess access = FileAccess::Private);

// Creates a per-user folder (and missing parents) that only the user can enter: 0700 on
// POSIX, an existing one tightened to it. On Windows the per-user folders are private already.
Result<void> create_private_folder(const std::filesystem::path& folder);

// Creates the install folder (and missing parents) when it is not there yet. On Windows a new
// folder gets an access list of its own, as it may lie outside the user's profile (under the
// system drive's Games): the user, administrators and SYSTEM may write in it, other users
// only read. An existing folder, or a link the player made, is left as it is.
Result<void> create_install_folder(const std::filesystem::path& folder);

// Makes an existing per-user file or folder the user's alone (0600, or 0700 for a folder, on
// POSIX) when an older version left it open to others. A link is left as it is, not followed;
// so is what belongs to another user. Nothing to do on Windows.
Result<void> keep_private(const std::filesystem::path& path);

// Which file system holds `path` (links followed): equal for paths on one disk. Nothing when
// it cannot be read.
std::optional<std::uint64_t> file_system_of(const std::filesystem::path& path);

// The bytes a file takes on its disk, as opposed to its length: less for a sparse file.
std::optional<std::uint64_t> allocated_size(const std::filesystem::path& path);

// An exclusive lock on a file, held while the object lives. The system lets go when the
// process ends however it ends, so a killed holder never blocks the next one.
class FileLock {
 public:
  // Creates the file when missing (the user's alone). Nothing when another holder has it, in
  // this process or another.
  static Result<std::optional<FileLock>> try_take(const std::filesystem::path& path);
  // The handle moves; only the destructor, which closes it, is the system's.
  FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
  FileLock& operator=(FileLock&& other) noexcept {
    if (this != &other) {
      FileLock old(std::move(*this));
      handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = -1;  // a descriptor on POSIX, a HANDLE on Windows
};

// Bytes that the file system holding `folder` still gives this user (what is left to
// non-privileged writers, quotas included on Windows). Nothing when it cannot be read.
// The folder must exist.
std::optional<std::uint64_t> free_space(const std::filesystem::path& folder);

// Reads a whole file. Fails with the system's error.
Result<std::string> read_file(const std::filesystem::path& path);

// What one metadata read of a file (links followed) tells the engine.
struct FileMeta {
  bool regular = false;
  std::uint64_t size = 0;
  std::uint64_t mtime = 0;  // milliseconds since 1970, truncated; 0 before 1970
};

// One system call per file: the check of a large client is dominated by these.
std::optional<FileMeta> read_meta(const std::filesystem::path& path);

// The same, for the entry itself: a link is read as a link (not regular), never followed.
// Links in the folders above it are followed.
std::optional<FileMeta> read_meta_no_follow(const std::filesystem::path& path);

// A file's last-write time in FileMeta's form.
std::uint64_t mtime_millis(std::filesystem::file_time_type time);

// Reads metadata of many files of one folder by their relative paths. The folder is opened
// once, so the system does not walk the whole absolute path again for every file.
class FolderMeta {
 public:
  explicit FolderMeta(std::filesystem::path folder);
  ~FolderMeta();
  FolderMeta(const FolderMeta&) = delete;
  FolderMeta& operator=(const FolderMeta&) = delete;

  // `relative` is "/"-separated UTF-8 (system bytes on POSIX). A link as the last part is
  // read as itself, as read_meta_no_follow does.
  std::optional<FileMeta> read(const std::string& relative) const;

 private:
  std::filesystem::path folder_;
  int fd_ = -1;
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// fopen with a path in the system's own encoding, not inherited by child processes.
UniqueFile open_file(const std::filesystem::path& path, const char* mode);

// open_file ("rb", "ab" or "wb") for a file the engine owns: a link or a reparse point in its
// place is refused (ELOOP), never followed, and only a regular file is opened. "wbx" makes a
// new file and fails (EEXIST) when anything is at the name. "wb" empties a file that holds
// bytes; an empty one is left as it is (its times too).
UniqueFile open_own_file(const std::filesystem::path& path, const char* mode);

// Lets the system drop the pages of a file being written once they are on their way to the
// disk, all but the last few MiB: a client of tens of GB passes through without pushing the
// rest of the machine's cache out, and the file is never read back from memory by accident.
// Made beside the file's opening; release() may then be called from any thread while another
// one writes. Does nothing on Windows.
class WrittenPages {
 public:
  WrittenPages() = default;
  explicit WrittenPages(std::FILE* file);
  // `written`: the file's length so far.
  void release(std::uint64_t written) const;

 private:
  int descriptor_ = -1;
};

// One entry of a folder, as the listing itself reports it (links are not followed).
struct ListedEntry {
  std::string name;     // UTF-8 on Windows, the system's bytes elsewhere
  bool folder = false;  // a real folder, not a link to one
};

// Lists a folder given as UTF-8 or system text; "no such file" when it does not exist.
// On POSIX systems the entry types come from the listing, so no file is stat'ed.
Result<std::vector<ListedEntry>> list_folder(const std::string& folder);

// Whether this system keeps `name` (one part of a path) as the file name it says: on Windows
// not a device name (CON, PRN, AUX, NUL, COM1–9, LPT1–9, in any case and with any extension,
// which open the device instead of a file) and not ending in a dot or a space (which the
// system strips, so that two names would meet in one file). Any name elsewhere.
bool ordinary_file_name(std::string_view name);

// Puts a UTF-8 name into the form in which names that lead to one file are equal: ASCII lower
// case on Linux (the client's own rule: other letters make other files there); on Windows,
// whose file system ignores case in every script, every letter in lower case.
void fold_name_case(std::string& name);

// Path ↔ text, always UTF-8 (std::filesystem's narrow forms use the ANSI code page on Windows).
std::string path_text(const std::filesystem::path& path);
std::filesystem::path utf8_path(std::string_view text);

}  // namespace launcher::platform
