/*
 * Builds the install engine's errors, each pairing a code with a log text. Most are plain
 * constructors, but the system error also depends on errno.
 */
#include "install/error.hpp"

#include <cerrno>
#include <system_error>

namespace launcher::install {

Error unsafe_entry(const std::string& path) {
  return {Code::Unsafe, "the manifest names a file outside the install folder: " + path};
}

Error unreachable(const std::string& text) { return {Code::Network, "cannot reach the download server: " + text}; }

Error http_status(const std::string& path, std::uint16_t status) {
  return {Code::Http, path + ": the server answered " + std::to_string(status)};
}

Error corrupt_download(const std::string& path) {
  return {Code::Corrupt, path + ": downloaded twice, never the expected content"};
}

Error cancelled() { return {Code::Cancelled, "cancelled"}; }

// Must be called right after the failing call, because any call in between may overwrite errno.
Error last_system_error(const std::filesystem::path& path) {
  return Error::disk(path, std::error_code(errno, std::system_category()));
}

}  // namespace launcher::install
