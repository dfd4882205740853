#include "install/records.hpp"

#include <chrono>

#include "install/file_meta.hpp"
#include "lib/atomic_file.hpp"
#include "lib/json.hpp"

namespace launcher::install {
namespace {

std::optional<Record> read_record(const Json& value) {
  const char* keys[] = {"sha256", "size", "mtime"};
  const Json* fields[3] = {nullptr, nullptr, nullptr};
  if (value.is_array()) {
    if (value.size() != 3) return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i) fields[i] = &value[i];
  } else if (value.is_object()) {
    for (const auto& [key, item] : *value.get_ptr<const Json::object_t*>()) {
      for (std::size_t i = 0; i < 3; ++i) {
        if (key != keys[i]) continue;
        if (fields[i] != nullptr) return std::nullopt;
        fields[i] = &item;
      }
    }
    for (auto* f : fields) {
      if (f == nullptr) return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  auto sha = read_string(*fields[0]);
  auto size = read_u64(*fields[1]);
  auto mtime = read_u64(*fields[2]);
  if (!sha || !size || !mtime) return std::nullopt;
  return Record{std::move(*sha), *size, *mtime};
}

}  // namespace

RecordMap load_records(const std::filesystem::path& file) {
  auto text = read_file(file);
  if (!text) return {};
  auto json = parse_json(*text);
  if (!json || !json->is_object() || duplicate_key(*json)) return {};
  RecordMap records;
  for (const auto& [key, value] : *json->get_ptr<const Json::object_t*>()) {
    auto record = read_record(value);
    if (!record) return {};
    records.emplace(key, std::move(*record));
  }
  return records;
}

std::expected<void, std::error_code> save_records(const std::filesystem::path& file, const RecordMap& records) {
  // Built as text: an ordered Json object would search its keys on every insert.
  std::string out = "{";
  for (const auto& [path, record] : records) {
    if (out.size() > 1) out += ',';
    out += Json(path).dump(-1, ' ', false, Json::error_handler_t::replace);
    out += ":{\"sha256\":";
    out += Json(record.sha256).dump(-1, ' ', false, Json::error_handler_t::replace);
    out += ",\"size\":" + std::to_string(record.size) + ",\"mtime\":" + std::to_string(record.mtime) + "}";
  }
  out += '}';
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return std::unexpected(ec);
  return write_file_atomic(file, out);
}

std::uint64_t mtime_millis(std::filesystem::file_time_type time) {
  auto system = std::chrono::file_clock::to_sys(time);
  auto ms = std::chrono::floor<std::chrono::milliseconds>(system.time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::optional<Record> record_from_file(const std::filesystem::path& path, const std::string& sha256) {
  auto meta = read_meta(path);
  if (!meta) return std::nullopt;
  return Record{sha256, meta->size, meta->mtime};
}

}  // namespace launcher::install
