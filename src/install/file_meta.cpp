/*
 * Reads file type, size and modification time, with one implementation for POSIX and one for
 * Windows. Failure to read gives no value rather than an error. On POSIX, lookups in a folder go
 * through a descriptor held for the object's lifetime.
 */
#include "install/file_meta.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "install/records.hpp"

namespace launcher::install {

#ifndef _WIN32
namespace {

FileMeta from_stat(const struct stat& st) {
  std::int64_t seconds = st.st_mtim.tv_sec;
  std::uint64_t mtime = 0;
  // A negative time cast to unsigned would become a huge value, so it stays 0. Otherwise 5 s and
  // 1,999,999 ns give 5001.
  if (seconds >= 0) {
    mtime = static_cast<std::uint64_t>(seconds) * 1000 + static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1'000'000;
  }
  return FileMeta{S_ISREG(st.st_mode), static_cast<std::uint64_t>(st.st_size), mtime};
}

}  // namespace

std::optional<FileMeta> read_meta(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return from_stat(st);
}

FolderMeta::FolderMeta(std::filesystem::path folder)
    : folder_(std::move(folder)), fd_(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

FolderMeta::~FolderMeta() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<FileMeta> FolderMeta::read(const std::string& relative) const {
  if (fd_ < 0) return read_meta(folder_ / relative);  // the folder may appear later, or be unreadable
  struct stat st {};
  // Flag 0 follows links, matching the stat() used by read_meta().
  if (::fstatat(fd_, relative.c_str(), &st, 0) != 0) return std::nullopt;
  return from_stat(st);
}

#else

std::optional<FileMeta> read_meta(const std::filesystem::path& path) {
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  if (ec) return std::nullopt;
  FileMeta meta;
  meta.regular = std::filesystem::is_regular_file(status);
  // The size is asked for regular files only; a folder keeps size 0 and is still reported.
  if (meta.regular) {
    meta.size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
  }
  auto time = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  meta.mtime = mtime_millis(time);
  return meta;
}

FolderMeta::FolderMeta(std::filesystem::path folder) : folder_(std::move(folder)) {}
FolderMeta::~FolderMeta() = default;

std::optional<FileMeta> FolderMeta::read(const std::string& relative) const {
  // Going through u8string makes the bytes read as UTF-8 instead of the active code page.
  return read_meta(folder_ / std::filesystem::path(std::u8string(relative.begin(), relative.end())));
}

#endif

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
  // Widening char by char is enough because mode strings are ASCII.
  std::wstring wide(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(path.c_str(), wide.c_str());
#else
  // The added "e" opens the file close-on-exec.
  return std::fopen(path.c_str(), (std::string(mode) + "e").c_str());
#endif
}

}  // namespace launcher::install
