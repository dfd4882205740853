#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>

#include "base/error.hpp"

namespace launcher::install {

// What the launcher last verified about one client file.
struct Record {
  std::string sha256;
  std::uint64_t size = 0;
  std::uint64_t mtime = 0;  // milliseconds since 1970, truncated; 0 before 1970

  bool operator==(const Record&) const = default;
};

// Manifest path, exactly as the manifest writes it, to its record.
using RecordMap = std::unordered_map<std::string, Record>;

// Any flaw in the file (absent, unreadable, malformed anywhere) gives an empty map. The file and
// its folder are made the user's alone when they are not.
RecordMap load_records(const std::filesystem::path& file);

// Compact JSON, written atomically; creates the folder.
Result<void> save_records(const std::filesystem::path& file, const RecordMap& records);

// The record of a file with the given digest, from its current metadata (links followed).
std::optional<Record> record_from_file(const std::filesystem::path& path, const std::string& sha256);

}  // namespace launcher::install
