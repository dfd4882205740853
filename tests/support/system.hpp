#pragma once
// What the tests need from the system beyond std::filesystem, on Linux and on Windows.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <winsock2.h>  // before windows.h, for the tests' HTTP server
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include "platform/files.hpp"

namespace launcher::testing {

#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

// Cases that only POSIX has (file modes, shell scripts, a dropped run bit) skip on Windows.
#define SKIP_ON_WINDOWS(why)                                              \
  if constexpr (::launcher::testing::kWindows) {                          \
    GTEST_SKIP() << "not on Windows: " << (why);                          \
  }

// Sets a variable of this process's environment, as UTF-8.
inline void set_environment(const std::string& name, const std::string& value) {
#ifdef _WIN32
  auto wide = [](const std::string& text) { return platform::utf8_path(text).wstring(); };
  SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str());
  _wputenv_s(wide(name).c_str(), wide(value).c_str());
#else
  ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

// A file's last-write time, in seconds since 1970.
inline void set_mtime(const std::filesystem::path& path, std::int64_t seconds) {
  auto when = std::chrono::sys_seconds(std::chrono::seconds(seconds));
  std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(when));
}

inline std::tm utc_time(std::time_t when) {
  std::tm out{};
#ifdef _WIN32
  gmtime_s(&out, &when);
#else
  gmtime_r(&when, &out);
#endif
  return out;
}

// Makes a symbolic link, or skips the test where the system or its rights do not allow one
// (MinGW's std::filesystem has none; Windows needs a privilege or developer mode).
#define MAKE_LINK_OR_SKIP(target, link)                                               \
  do {                                                                                \
    std::error_code link_error_;                                                      \
    if (std::filesystem::is_directory(target)) {                                      \
      std::filesystem::create_directory_symlink((target), (link), link_error_);       \
    } else {                                                                          \
      std::filesystem::create_symlink((target), (link), link_error_);                 \
    }                                                                                 \
    if (link_error_) GTEST_SKIP() << "no symbolic links here: " << link_error_.message(); \
  } while (false)

// The mode bits of a file or folder (not following a link); POSIX only.
inline unsigned mode_of(const std::filesystem::path& path) {
#ifdef _WIN32
  (void)path;
  return 0;
#else
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
#endif
}

}  // namespace launcher::testing
