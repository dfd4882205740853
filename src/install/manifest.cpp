/*
 * Turns parsed JSON into the manifest types, and one file entry back into JSON. Two field tables
 * drive the reading: each row pairs a key with the member it fills and the reader for its value.
 * read_manifest reaches the entries through the `files` row, whose reader calls read_file_entry
 * for each element, and then checks the sizes as a whole.
 */
#include "install/manifest.hpp"

#include <array>
#include <string_view>

#include "base/record.hpp"

namespace launcher::install {
namespace {

Result<std::vector<FileEntry>> read_files(const Json& value) {
  if (!value.is_array()) return json_error(invalid_type(value, "a sequence"));
  std::vector<FileEntry> files;
  files.reserve(value.size());
  for (const auto& item : value) files.push_back(TRY(read_file_entry(item)));
  return files;
}

// A later repeat of a key replaces the earlier value, as in any map.
Result<std::map<std::string, std::string>> read_config(const Json& value) {
  if (!value.is_object()) return json_error(invalid_type(value, "a map"));
  std::map<std::string, std::string> config;
  for (const auto& [key, item] : *value.get_ptr<const Json::object_t*>()) config[key] = TRY(read_string(item));
  return config;
}

// The order matters: an entry given as an array is read by position, as path, size, sha256, url,
// so moving a row changes what such arrays mean.
const std::array<Field<FileEntry>, 4>& entry_fields() {
  static const std::array<Field<FileEntry>, 4> fields{
      field("path", true, &FileEntry::path, read_string),
      field("size", true, &FileEntry::size, read_u64),
      field("sha256", true, &FileEntry::sha256, read_string),
      field("url", false, &FileEntry::url, read_optional_string),
  };
  return fields;
}

const std::array<Field<Manifest>, 6>& manifest_fields() {
  static const std::array<Field<Manifest>, 6> fields{
      field("version", true, &Manifest::version, read_string),
      field("executable", true, &Manifest::executable, read_string),
      field("files", true, &Manifest::files, read_files),
      field("baseUrl", true, &Manifest::base_url, read_string),
      field("realmlist", true, &Manifest::realmlist, read_string),
      field("config", false, &Manifest::config, read_config),
  };
  return fields;
}

}  // namespace

Result<FileEntry> read_file_entry(const Json& value) {
  // The 4 repeats the length of the table, so a new field changes both.
  return read_record(value, {"FileEntry", 4}, entry_fields());
}

Result<Manifest> read_manifest(const Json& value) {
  auto manifest = read_record(value, {"Manifest", 6}, manifest_fields());
  if (!manifest) return manifest;
  // Every byte count of a run is a u64: a total that wraps would plan a run of 0 bytes.
  std::uint64_t total = 0;
  for (const auto& entry : manifest->files) {
    // Compared before adding, since unsigned addition wraps silently: with a total of UINT64_MAX -
    // 5, a size of 5 still fits and 6 is refused.
    if (entry.size > UINT64_MAX - total) return json_error("invalid value: file sizes add up past u64");
    total += entry.size;
  }
  return manifest;
}

// The keys are those of entry_fields, so that the result can be read back.
Json file_entry_json(const FileEntry& entry) {
  Json out = Json::object();
  out["path"] = entry.path;
  out["size"] = entry.size;
  out["sha256"] = entry.sha256;
  if (entry.url) out["url"] = *entry.url;
  return out;
}

}  // namespace launcher::install
