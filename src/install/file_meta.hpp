#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace launcher::install {

// What one metadata read of a file (links followed) tells the engine.
struct FileMeta {
  bool regular = false;
  std::uint64_t size = 0;
  std::uint64_t mtime = 0;  // milliseconds since 1970, truncated; 0 before 1970
};

// One system call per file: the check of a large client is dominated by these.
std::optional<FileMeta> read_meta(const std::filesystem::path& path);

// fopen with a path in the system's own encoding, not inherited by child processes.
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

}  // namespace launcher::install
