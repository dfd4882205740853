#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace launcher::install {

// What one metadata read of a file (links followed) tells the engine.
struct FileMeta {
  bool regular = false;
  std::uint64_t size = 0;
  std::uint64_t mtime = 0;  // milliseconds since 1970, truncated; 0 before 1970
};

// One system call per file: the check of a large client is dominated by these.
std::optional<FileMeta> read_meta(const std::filesystem::path& path);

// Reads metadata of many files of one folder by their relative paths. The folder is opened
// once, so the system does not walk the whole absolute path again for every file.
class FolderMeta {
 public:
  explicit FolderMeta(std::filesystem::path folder);
  ~FolderMeta();
  FolderMeta(const FolderMeta&) = delete;
  FolderMeta& operator=(const FolderMeta&) = delete;

  // `relative` as client_relative gives it.
  std::optional<FileMeta> read(const std::string& relative) const;

 private:
  std::filesystem::path folder_;
  int fd_ = -1;
};

// fopen with a path in the system's own encoding, not inherited by child processes.
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

}  // namespace launcher::install
