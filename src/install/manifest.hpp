#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"

namespace launcher::install {

// One file of the client.
struct FileEntry {
  std::string path;  // relative to the install folder, "/" separated
  std::uint64_t size = 0;
  std::string sha256;              // 64 lower-case hex digits, compared as text
  std::optional<std::string> url;  // none: baseUrl followed by the encoded path

  bool operator==(const FileEntry&) const = default;
};

// One version of the game client, as the web service publishes it.
struct Manifest {
  std::string version;
  std::string executable;
  std::vector<FileEntry> files;
  std::string base_url;
  std::string realmlist;
  std::map<std::string, std::string> config;  // sorted by key

  bool operator==(const Manifest&) const = default;
};

// Strict readers: an object (any key order, unknown keys ignored, a repeated key refused) or
// an array of the values in field order. The error is the reader's description, such as
// "missing field `files`", ready for ArgReader.
Result<Manifest> read_manifest(const Json& value);
Result<FileEntry> read_file_entry(const Json& value);

// "path", "size", "sha256", then "url" only when there is one.
Json file_entry_json(const FileEntry& entry);

}  // namespace launcher::install
