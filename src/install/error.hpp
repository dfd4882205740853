#pragma once
#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>

#include "base/error.hpp"

namespace launcher::install {

// A failure of the installation engine: a code for the page, a message for the log.
struct InstallError {
  enum class Kind { Unsafe, Network, Http, Corrupt, Disk, Cancelled };

  Kind kind;
  std::string path;    // Unsafe, Http, Corrupt
  std::string detail;  // Network: the HTTP client's text; Disk: the system's text
  std::uint16_t status = 0;

  static InstallError unsafe(std::string path) { return {Kind::Unsafe, std::move(path), {}, 0}; }
  static InstallError network(std::string text) { return {Kind::Network, {}, std::move(text), 0}; }
  static InstallError http(std::string path, std::uint16_t status) { return {Kind::Http, std::move(path), {}, status}; }
  static InstallError corrupt(std::string path) { return {Kind::Corrupt, std::move(path), {}, 0}; }
  static InstallError disk(std::string text) { return {Kind::Disk, {}, std::move(text), 0}; }
  static InstallError disk(const std::error_code& ec) { return disk(ec.message()); }
  // Disk, with the system's text for the last failed call.
  static InstallError last_system_error() { return disk(std::error_code(errno, std::system_category())); }
  static InstallError cancelled() { return {Kind::Cancelled, {}, {}, 0}; }

  std::string code() const;
  std::string message() const;
};

// The engine's failure as the launcher's one error value. For Disk the detail is the system's
// text alone, like every other "disk" line of the launcher.
Error to_error(const InstallError& error);

}  // namespace launcher::install
