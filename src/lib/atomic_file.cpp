/*
 * Replaces and reads files whole, reporting failures as error codes. A write goes to a randomly
 * named temporary file beside the target, and the rename over the target comes last, so a failure
 * before it leaves the old content untouched. Outside Windows, reads and writes that a signal
 * interrupts are tried again.
 */
#include "lib/atomic_file.hpp"

#include <fstream>
#include <random>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace launcher {
namespace {

std::filesystem::path temporary_beside(const std::filesystem::path& target) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  auto name = target.filename().string() + ".tmp-" + std::to_string(rng() % 1'000'000'000ULL);
  return target.parent_path() / name;
}

std::error_code last_error() { return {errno, std::generic_category()}; }

#ifndef _WIN32
std::expected<void, std::error_code> write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    // A write may take only part of the data: if 60 of 100 bytes go out, the next pass sends the
    // last 40.
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  // Flushed before the caller renames; otherwise a crash could leave the new name with missing
  // data.
  if (::fsync(fd) != 0) return std::unexpected(last_error());
  return {};
}
#endif

}  // namespace

std::expected<void, std::error_code> write_file_atomic(const std::filesystem::path& target,
                                                       std::string_view content) {
  auto temp = temporary_beside(target);
#ifdef _WIN32
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.flush();
    if (!out) {
      std::error_code ec(errno ? errno : EIO, std::generic_category());
      std::filesystem::remove(temp, ec);
      return std::unexpected(std::error_code(EIO, std::generic_category()));
    }
  }
#else
  // O_EXCL makes a name already in use an error, instead of writing into that file.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(last_error());
  auto written = write_all(fd, content);
  // The descriptor is closed either way, but an earlier write error is the one kept.
  if (::close(fd) != 0 && written) written = std::unexpected(last_error());
  if (!written) {
    ::unlink(temp.c_str());
    return written;
  }
#endif
  std::error_code ec;
  std::filesystem::rename(temp, target, ec);
  if (ec) {
    // A separate code, so the cleanup cannot overwrite the rename's error.
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return std::unexpected(ec);
  }
  return {};
}

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path) {
#ifdef _WIN32
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(std::error_code(ENOENT, std::generic_category()));
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(std::error_code(EIO, std::generic_category()));
  return content;
#else
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_error());
  std::string content;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before close, which may change errno.
      auto ec = last_error();
      ::close(fd);
      return std::unexpected(ec);
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
#endif
}

}  // namespace launcher
