#include "install/file_meta.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <string>

#include "install/records.hpp"

namespace launcher::install {

#ifndef _WIN32

std::optional<FileMeta> read_meta(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  std::int64_t seconds = st.st_mtim.tv_sec;
  std::uint64_t mtime = 0;
  if (seconds >= 0) mtime = static_cast<std::uint64_t>(seconds) * 1000 + static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1'000'000;
  return FileMeta{S_ISREG(st.st_mode), static_cast<std::uint64_t>(st.st_size), mtime};
}

#else

std::optional<FileMeta> read_meta(const std::filesystem::path& path) {
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  if (ec) return std::nullopt;
  FileMeta meta;
  meta.regular = std::filesystem::is_regular_file(status);
  if (meta.regular) {
    meta.size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
  }
  auto time = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  meta.mtime = mtime_millis(time);
  return meta;
}

#endif

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
  std::wstring wide(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(path.c_str(), wide.c_str());
#else
  return std::fopen(path.c_str(), (std::string(mode) + "e").c_str());
#endif
}

}  // namespace launcher::install
