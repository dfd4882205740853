#include "install/records.hpp"

#include <chrono>

#include "platform/files.hpp"
#include "base/json.hpp"

namespace launcher::install {
namespace {

// Builds the map straight from the parser's events, without a document tree: a large client
// has tens of thousands of rows, and the check reads them every time. Any flaw fails all.
class RecordsReader final : public nlohmann::json_sax<Json> {
  static constexpr int kMaxDepth = 512;

 public:
  RecordMap records;

  bool null() override { return other(); }
  bool boolean(bool) override { return other(); }
  bool number_integer(number_integer_t v) override { return v >= 0 ? number(static_cast<std::uint64_t>(v)) : other(); }
  bool number_unsigned(number_unsigned_t v) override { return number(v); }
  bool number_float(number_float_t, const string_t&) override { return other(); }
  bool string(string_t& v) override {
    if (depth_ == 2 && field() == 0) {
      row_.sha256 = std::move(v);
      return take();
    }
    return other();
  }
  bool binary(binary_t&) override { return false; }
  bool key(string_t& k) override {
    if (depth_ == 1) {
      if (records.contains(k)) return false;
      path_ = std::move(k);
    } else if (depth_ == 2) {
      static constexpr std::string_view kFields[] = {"sha256", "size", "mtime"};
      field_ = -1;
      for (int i = 0; i < 3; ++i) {
        if (k == kFields[i]) field_ = i;
      }
    }
    return true;
  }
  bool start_object(std::size_t) override { return open(false); }
  bool start_array(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // The field the next value fills: by key in an object row, by position in an array row.
  int field() const { return array_ ? index_ : field_; }

  bool open(bool array) {
    if (++depth_ > kMaxDepth) return false;  // as the general reader: no real record goes near it
    if (depth_ == 1) return !array;
    if (depth_ == 2) {
      array_ = array;
      index_ = 0;
      field_ = -1;
      seen_ = 0;
      row_ = Record{};
      return true;
    }
    // Deeper: only the value of a key a row does not define, which is skipped whole.
    return depth_ > 3 || (!array_ && field_ == -1);
  }
  bool close() {
    --depth_;
    if (depth_ != 1) return true;
    if (seen_ != 0b111) return false;
    records.emplace(std::move(path_), std::move(row_));
    return true;
  }
  bool number(std::uint64_t v) {
    if (depth_ != 2 || (field() != 1 && field() != 2)) return other();
    (field() == 1 ? row_.size : row_.mtime) = v;
    return take();
  }
  bool other() {
    if (depth_ > 2) return true;
    return depth_ == 2 && !array_ && field_ == -1;  // an unknown key's value
  }
  bool take() {
    int f = field();
    if (f < 0 || f > 2 || (seen_ & (1 << f))) return false;
    seen_ |= 1 << f;
    if (array_) ++index_;
    return true;
  }

  int depth_ = 0;
  bool array_ = false;
  int index_ = 0;
  int field_ = -1;
  int seen_ = 0;
  std::string path_;
  Record row_;
};

// Plain text goes in as it is; anything that needs escaping goes through the JSON writer.
void append_string(std::string& out, const std::string& text) {
  bool plain = true;
  for (unsigned char c : text) plain = plain && c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
  if (!plain) {
    out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

}  // namespace

RecordMap load_records(const std::filesystem::path& file) {
  // The record and its folder are the player's alone, also where an older version left them
  // open and a run with nothing to do writes nothing; a failure here does not hide the record.
  (void)platform::keep_private(file.parent_path());
  (void)platform::keep_private(file);
  auto text = platform::read_file(file);
  if (!text || !plain_json_text(*text)) return {};
  RecordsReader reader;
  try {
    if (!Json::sax_parse(*text, &reader)) return {};
  } catch (const std::exception&) {
    return {};
  }
  return std::move(reader.records);
}

Result<void> save_records(const std::filesystem::path& file, const RecordMap& records) {
  // Built as text: an ordered Json object would search its keys on every insert.
  std::string out = "{";
  out.reserve(records.size() * 128);
  for (const auto& [path, record] : records) {
    if (out.size() > 1) out += ',';
    append_string(out, path);
    out += ":{\"sha256\":";
    append_string(out, record.sha256);
    out += ",\"size\":" + std::to_string(record.size) + ",\"mtime\":" + std::to_string(record.mtime) + "}";
  }
  out += '}';
  TRY(platform::create_private_folder(file.parent_path()));
  return platform::write_file_atomic(file, out);
}

std::optional<Record> record_from_file(const std::filesystem::path& path, const std::string& sha256) {
  auto meta = platform::read_meta(path);
  if (!meta) return std::nullopt;
  return Record{sha256, meta->size, meta->mtime};
}

}  // namespace launcher::install
