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

// Sets a file's last-write time to the system's full precision (MinGW's std::filesystem
// keeps whole seconds only).
inline void set_last_write_time(const std::filesystem::path& path, std::filesystem::file_time_type time) {
#ifdef _WIN32
  auto since_1970 = std::chrono::file_clock::to_sys(time).time_since_epoch();
  auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since_1970).count() / 100 + 116'444'736'000'000'000LL;
  FILETIME when{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32)};
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &when)) << path;
  CloseHandle(file);
#else
  std::filesystem::last_write_time(path, time);
#endif
}

// A file's last-write time to the system's full precision.
inline std::filesystem::file_time_type last_write_time(const std::filesystem::path& path) {
#ifdef _WIN32
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return {};
  auto ticks = (static_cast<std::int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  auto since_1970 = std::chrono::nanoseconds((ticks - 116'444'736'000'000'000LL) * 100);
  return std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::nanoseconds>(since_1970));
#else
  return std::filesystem::last_write_time(path);
#endif
}

// A file's last-write time: seconds since 1970 and a part of a second.
inline void set_mtime(const std::filesystem::path& path, std::int64_t seconds,
                      std::chrono::microseconds part = std::chrono::microseconds(0)) {
  auto when = std::chrono::sys_seconds(std::chrono::seconds(seconds)) + part;
  set_last_write_time(path, std::chrono::file_clock::from_sys(when));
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
