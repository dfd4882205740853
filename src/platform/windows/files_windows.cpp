#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>

#include "platform/files.hpp"

namespace launcher::platform {
namespace {

namespace fs = std::filesystem;

fs::path temporary_beside(const fs::path& target) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  auto name = target.filename().wstring() + L".tmp-" + std::to_wstring(rng() % 1'000'000'000ULL);
  return target.parent_path() / name;
}

std::error_code io_error() { return {EIO, std::generic_category()}; }

}  // namespace

std::expected<void, std::error_code> write_file_atomic(const fs::path& target, std::string_view content) {
  auto temp = temporary_beside(target);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.flush();
    if (!out) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      return std::unexpected(io_error());
    }
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return std::unexpected(ec);
  }
  return {};
}

std::expected<std::string, std::error_code> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(std::error_code(ENOENT, std::generic_category()));
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(io_error());
  return content;
}

std::optional<FileMeta> read_meta(const fs::path& path) {
  std::error_code ec;
  auto status = fs::status(path, ec);
  if (ec) return std::nullopt;
  FileMeta meta;
  meta.regular = fs::is_regular_file(status);
  if (meta.regular) {
    meta.size = fs::file_size(path, ec);
    if (ec) return std::nullopt;
  }
  auto time = fs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  meta.mtime = mtime_millis(time);
  return meta;
}

FolderMeta::FolderMeta(fs::path folder) : folder_(std::move(folder)) {}
FolderMeta::~FolderMeta() = default;

std::optional<FileMeta> FolderMeta::read(const std::string& relative) const {
  return read_meta(folder_ / utf8_path(relative));
}

UniqueFile open_file(const fs::path& path, const char* mode) {
  std::wstring wide(mode, mode + std::char_traits<char>::length(mode));
  return UniqueFile(_wfopen(path.c_str(), wide.c_str()));
}

std::expected<std::vector<ListedEntry>, std::error_code> list_folder(const std::string& folder) {
  std::error_code ec;
  std::vector<ListedEntry> out;
  for (fs::directory_iterator it(utf8_path(folder), ec), end; !ec && it != end; it.increment(ec)) {
    bool link = it->is_symlink(ec);
    if (ec) break;
    bool is_folder = !link && it->is_directory(ec);
    if (ec) break;
    out.push_back({path_text(it->path().filename()), is_folder});
  }
  if (ec) return std::unexpected(ec);
  return out;
}

}  // namespace launcher::platform
