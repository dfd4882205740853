#include "install/manifest.hpp"

#include <array>
#include <functional>
#include <string_view>

namespace launcher::install {
namespace {

using Fail = std::unexpected<std::string>;

std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }
std::string duplicate_field(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }

// One field of a record: its key, whether it may be left out, and how to store its value.
template <class T>
struct Field {
  std::string_view key;
  bool required;
  std::function<std::expected<void, std::string>(const Json&, T&)> read;
};

template <class T, class V, class Read>
Field<T> field(std::string_view key, bool required, V T::*member, Read read) {
  return {key, required, [member, read](const Json& value, T& out) -> std::expected<void, std::string> {
            auto parsed = read(value);
            if (!parsed) return Fail(parsed.error());
            out.*member = std::move(*parsed);
            return {};
          }};
}

// Reads an object or an array of field values; `name` and the field list drive the messages.
template <class T, std::size_t N>
std::expected<T, std::string> read_record(const Json& value, std::string_view name,
                                          const std::array<Field<T>, N>& fields) {
  T out{};
  if (value.is_array()) {
    std::size_t required = 0;
    for (const auto& f : fields) required += f.required ? 1 : 0;
    if (value.size() < required) {
      return Fail("invalid length " + std::to_string(value.size()) + ", expected struct " + std::string(name) +
                  " with " + std::to_string(N) + " elements");
    }
    if (value.size() > N) return Fail(std::string("invalid length, expected fewer elements in array"));
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto r = fields[i].read(value[i], out); !r) return Fail(r.error());
    }
    return out;
  }
  if (!value.is_object()) return Fail(invalid_type(value, "struct " + std::string(name)));
  std::array<bool, N> seen{};
  for (const auto& [key, item] : *value.get_ptr<const Json::object_t*>()) {
    for (std::size_t i = 0; i < N; ++i) {
      if (fields[i].key != key) continue;
      if (seen[i]) return Fail(duplicate_field(key));
      seen[i] = true;
      if (auto r = fields[i].read(item, out); !r) return Fail(r.error());
    }
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (fields[i].required && !seen[i]) return Fail(missing_field(fields[i].key));
  }
  return out;
}

std::expected<std::vector<FileEntry>, std::string> read_files(const Json& value) {
  if (!value.is_array()) return Fail(invalid_type(value, "a sequence"));
  std::vector<FileEntry> files;
  files.reserve(value.size());
  for (const auto& item : value) {
    auto entry = read_file_entry(item);
    if (!entry) return Fail(entry.error());
    files.push_back(std::move(*entry));
  }
  return files;
}

// A later repeat of a key replaces the earlier value, as in any map.
std::expected<std::map<std::string, std::string>, std::string> read_config(const Json& value) {
  if (!value.is_object()) return Fail(invalid_type(value, "a map"));
  std::map<std::string, std::string> config;
  for (const auto& [key, item] : *value.get_ptr<const Json::object_t*>()) {
    auto text = read_string(item);
    if (!text) return Fail(text.error());
    config[key] = std::move(*text);
  }
  return config;
}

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

std::expected<FileEntry, std::string> read_file_entry(const Json& value) {
  return read_record(value, "FileEntry", entry_fields());
}

std::expected<Manifest, std::string> read_manifest(const Json& value) {
  auto manifest = read_record(value, "Manifest", manifest_fields());
  if (!manifest) return manifest;
  // Every byte count of a run is a u64: a total that wraps would plan a run of 0 bytes.
  std::uint64_t total = 0;
  for (const auto& entry : manifest->files) {
    if (entry.size > UINT64_MAX - total) return Fail(std::string("invalid value: file sizes add up past u64"));
    total += entry.size;
  }
  return manifest;
}

Json file_entry_json(const FileEntry& entry) {
  Json out = Json::object();
  out["path"] = entry.path;
  out["size"] = entry.size;
  out["sha256"] = entry.sha256;
  if (entry.url) out["url"] = *entry.url;
  return out;
}

}  // namespace launcher::install
