/*
 * Turns Windows error codes into std::error_code values and converts text between UTF-8 and
 * UTF-16. last_windows_error passes the thread's last error to windows_error, which picks the
 * category. The two text helpers mirror each other: a first system call measures the result and a
 * second fills it.
 */
#pragma once
#include <windows.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace launcher::platform {

// A Windows error as the engine reads errors: the common file-system ones as their POSIX
// conditions (so "no such file" compares equal on every system), the rest as the system's own
// code.
inline std::error_code windows_error(DWORD code) {
  int posix = 0;
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: posix = ENOENT; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: posix = EACCES; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: posix = ENOSPC; break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: posix = EEXIST; break;
    case ERROR_DIRECTORY: posix = ENOTDIR; break;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: posix = EINVAL; break;
    case ERROR_DIR_NOT_EMPTY: posix = ENOTEMPTY; break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: posix = ENOMEM; break;
    case ERROR_CANT_RESOLVE_FILENAME: posix = ELOOP; break;
    default: break;
  }
  // Code 0 matches no case and stays 0 in the system category, so it tests as no error.
  if (posix != 0) return {posix, std::generic_category()};
  return {static_cast<int>(code), std::system_category()};
}

// Call this straight after the failed call, as another system call in between may overwrite the
// thread's last error.
inline std::error_code last_windows_error() { return windows_error(GetLastError()); }

// UTF-8 ↔ UTF-16 for the system's wide-character calls.
inline std::wstring wide_text(std::string_view text) {
  // The conversion call rejects a zero length, so empty text returns early.
  if (text.empty()) return {};
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  // The explicit input length means size counts no terminator: the two bytes of "é" give 1. A
  // failed measurement gives an empty string.
  std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

inline std::string utf8_text(std::wstring_view text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace launcher::platform
