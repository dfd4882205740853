#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which they need.
#include <sddl.h>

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

namespace {

std::error_code system_error(DWORD code) { return {static_cast<int>(code), std::system_category()}; }

// The user running the launcher, as SDDL text ("S-1-5-21-…").
std::expected<std::wstring, std::error_code> current_user_sid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::unexpected(system_error(GetLastError()));
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  BOOL ok = size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
  DWORD error = GetLastError();
  CloseHandle(token);
  if (!ok) return std::unexpected(system_error(error));
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
    return std::unexpected(system_error(GetLastError()));
  }
  std::wstring sid(text);
  LocalFree(text);
  return sid;
}

}  // namespace

std::expected<void, std::error_code> create_install_folder(const fs::path& folder) {
  std::error_code ec;
  if (fs::symlink_status(folder, ec).type() != fs::file_type::not_found) return {};
  fs::create_directories(folder.parent_path(), ec);
  if (ec) return std::unexpected(ec);
  auto sid = current_user_sid();
  if (!sid) return std::unexpected(sid.error());
  // Protected (no entries inherited from the drive, whose users may create and change files),
  // inherited by everything inside: full control for SYSTEM, administrators and the user,
  // read and execute for other users.
  std::wstring sddl = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + *sid + L")(A;OICI;0x1200a9;;;BU)";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    return std::unexpected(system_error(GetLastError()));
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  BOOL made = CreateDirectoryW(folder.c_str(), &attributes);
  DWORD error = GetLastError();
  LocalFree(descriptor);
  if (!made && error != ERROR_ALREADY_EXISTS) return std::unexpected(system_error(error));
  return {};
}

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
