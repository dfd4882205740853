#include <fcntl.h>
#include <io.h>
#include <windows.h>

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

std::expected<void, std::error_code> create_private_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(ec);
  return {};
}

// The per-user folders carry the user's own access list; a file takes it from its folder.
std::expected<void, std::error_code> write_file_atomic(const fs::path& target, std::string_view content, FileAccess) {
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

std::optional<FileMeta> read_meta_no_follow(const fs::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  // A reparse point (link or junction) is read as itself: not a regular file.
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return FileMeta{false, 0, 0};
  return read_meta(path);
}

FolderMeta::FolderMeta(fs::path folder) : folder_(std::move(folder)) {}
FolderMeta::~FolderMeta() = default;

std::optional<FileMeta> FolderMeta::read(const std::string& relative) const {
  return read_meta_no_follow(folder_ / utf8_path(relative));
}

UniqueFile open_file(const fs::path& path, const char* mode) {
  std::wstring wide(mode, mode + std::char_traits<char>::length(mode));
  return UniqueFile(_wfopen(path.c_str(), wide.c_str()));
}

UniqueFile open_own_file(const fs::path& path, const char* mode) {
  std::string_view m(mode);
  DWORD access = 0, disposition = 0;
  int flags = _O_BINARY;
  if (m == "rb") {
    access = GENERIC_READ, disposition = OPEN_EXISTING, flags |= _O_RDONLY;
  } else if (m == "ab") {
    access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, disposition = OPEN_ALWAYS, flags |= _O_APPEND;
  } else if (m == "wb") {
    access = GENERIC_WRITE, disposition = OPEN_ALWAYS;
  } else {
    errno = EINVAL;
    return nullptr;
  }
  // Opening the reparse point itself means a link or junction is seen, not followed.
  HANDLE handle = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  bool own = GetFileInformationByHandle(handle, &info) &&
             (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
  if (own && m == "wb") {
    FILE_END_OF_FILE_INFO end{};
    own = SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end);
  }
  if (!own) {
    CloseHandle(handle);
    errno = ELOOP;
    return nullptr;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, mode);
  if (file == nullptr) _close(fd);
  return UniqueFile(file);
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
