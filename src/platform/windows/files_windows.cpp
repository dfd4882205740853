#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which they need.
#include <sddl.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/files.hpp"
#include "platform/windows/system_error.hpp"

namespace launcher::platform {
namespace {

namespace fs = std::filesystem;

// The name stays in the target's own folder, and so normally on its volume, where a rename needs
// no copying. "a.json" becomes something like "a.json.tmp-123456789"; each thread has its own
// generator, so no lock is needed.
fs::path temporary_beside(const fs::path& target) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  auto name = target.filename().wstring() + L".tmp-" + std::to_wstring(rng() % 1'000'000'000ULL);
  return target.parent_path() / name;
}

// The failure of a system call (the last one unless `code` is given), on `path`.
std::unexpected<Error> failed(const fs::path& path, DWORD code = GetLastError()) {
  return std::unexpected(Error::disk(path, windows_error(code)));
}

// A writer opens its temporary file without sharing: one that can be deleted was left by a
// writer that died (a kill inside the write), and nobody will finish it.
void remove_stale_temporaries(const fs::path& target) {
  std::wstring prefix = target.filename().wstring() + L".tmp-";
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((target.parent_path() / (prefix + L"*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring_view digits = std::wstring_view(found.cFileName).substr(prefix.size());
    bool ours = !digits.empty() && digits.find_first_not_of(L"0123456789") == std::wstring_view::npos;
    if (ours && (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
      DeleteFileW((target.parent_path() / found.cFileName).c_str());
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// CreateFileW reports failure as INVALID_HANDLE_VALUE, not null; mapping it to null lets callers
// test the owner with a plain "if (!file)".
UniqueHandle own(HANDLE handle) { return UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle); }

Result<void> write_all(HANDLE file, std::string_view content, const fs::path& target) {
  while (!content.empty()) {
    DWORD part = content.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(content.size());
    DWORD written = 0;
    if (!WriteFile(file, content.data(), part, &written, nullptr)) return failed(target);
    content.remove_prefix(written);
  }
  if (!FlushFileBuffers(file)) return failed(target);
  return {};
}

// Milliseconds since 1970 from a FILETIME (100 ns since 1601); 0 before 1970.
std::uint64_t unix_millis(FILETIME time) {
  constexpr std::uint64_t kEpoch = 116'444'736'000'000'000ULL;
  std::uint64_t ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  // Ticks before the epoch would wrap around in the unsigned subtraction, hence the test first.
  // One second past 1970 is 10,000,000 ticks over kEpoch, which gives 1000.
  return ticks < kEpoch ? 0 : (ticks - kEpoch) / 10'000;
}

// The user running the launcher, as SDDL text ("S-1-5-21-…"); a failure names `folder`, which
// was to be made for the user.
Result<std::wstring> current_user_sid(const fs::path& folder) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return failed(folder);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  BOOL ok = size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
  DWORD error = GetLastError();
  CloseHandle(token);
  if (!ok) return failed(folder, error);
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return failed(folder);
  std::wstring sid(text);
  LocalFree(text);
  return sid;
}

}  // namespace

Result<void> create_install_folder(const fs::path& folder) {
  std::error_code ec;
  if (fs::symlink_status(folder, ec).type() != fs::file_type::not_found) return {};
  fs::create_directories(folder.parent_path(), ec);
  if (ec) return std::unexpected(Error::disk(folder, ec));
  auto sid = TRY(current_user_sid(folder));
  // Protected (no entries inherited from the drive, whose users may create and change files),
  // inherited by everything inside: full control for SYSTEM, administrators and the user,
  // read and execute for other users.
  std::wstring sddl = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + sid + L")(A;OICI;0x1200a9;;;BU)";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    return failed(folder);
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  BOOL made = CreateDirectoryW(folder.c_str(), &attributes);
  DWORD error = GetLastError();
  LocalFree(descriptor);
  if (!made && error != ERROR_ALREADY_EXISTS) return failed(folder, error);
  return {};
}

WrittenPages::WrittenPages(std::FILE*) {}
// Both members do nothing on Windows, so shared code can call them without a platform test.
void WrittenPages::release(std::uint64_t) const {}

// The per-user folders carry the user's own access list already.
Result<void> keep_private(const fs::path&) { return {}; }

std::optional<std::uint64_t> file_system_of(const fs::path& path) {
  auto file = own(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  return info.dwVolumeSerialNumber;
}

std::optional<std::uint64_t> allocated_size(const fs::path& path) {
  DWORD high = 0;
  DWORD low = GetCompressedFileSizeW(path.c_str(), &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return std::nullopt;
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

Result<std::optional<FileLock>> FileLock::try_take(const fs::path& path) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return failed(path);
  OVERLAPPED at{};
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    DWORD error = GetLastError();
    CloseHandle(handle);
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return std::optional<FileLock>();
    return failed(path, error);
  }
  return std::optional<FileLock>(FileLock(reinterpret_cast<std::intptr_t>(handle)));
}

FileLock::~FileLock() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));  // closing the handle lets go
}

std::optional<std::uint64_t> free_space(const fs::path& folder) {
  // The caller's figure: disk quotas count, as they do for the files we write.
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return std::nullopt;
  return static_cast<std::uint64_t>(available.QuadPart);
}

Result<void> create_private_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(Error::disk(folder, ec));
  return {};
}

// The per-user folders carry the user's own access list; a file takes it from its folder.
Result<void> write_file_atomic(const fs::path& target, std::string_view content, FileAccess) {
  remove_stale_temporaries(target);
  auto temp = temporary_beside(target);
  auto file = own(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return failed(target);
  auto written = write_all(file.get(), content, target);
  file.reset();
  if (written) {
    // ReplaceFileW keeps the old file's identity (access list, creation time) and swaps in one
    // step; a target that is not there yet is simply renamed into place.
    if (!ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) &&
        !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      written = failed(target);
    }
  }
  if (!written) DeleteFileW(temp.c_str());
  return written;
}

Result<std::string> read_file(const fs::path& path) {
  auto file = own(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return failed(path);
  std::string content;
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr)) return failed(path);
    if (n == 0) break;
    content.append(buffer, n);
  }
  return content;
}

// Follows links: the file they lead to is opened for its attributes only.
std::optional<FileMeta> read_meta(const fs::path& path) {
  // FILE_FLAG_BACKUP_SEMANTICS is what allows a folder to be opened; without it, folders would
  // come back as nullopt.
  auto file = own(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  FileMeta meta;
  meta.regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  if (meta.regular) meta.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  meta.mtime = unix_millis(info.ftLastWriteTime);
  return meta;
}

std::optional<FileMeta> read_meta_no_follow(const fs::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // Unlike read_meta, this opens no handle and describes a link itself, not its destination.
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  // A reparse point (link or junction) is read as itself: not a regular file.
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return FileMeta{false, 0, unix_millis(data.ftLastWriteTime)};
  FileMeta meta;
  meta.regular = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  if (meta.regular) meta.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  meta.mtime = unix_millis(data.ftLastWriteTime);
  return meta;
}

FolderMeta::FolderMeta(fs::path folder) : folder_(std::move(folder)) {}
FolderMeta::~FolderMeta() = default;

std::optional<FileMeta> FolderMeta::read(const std::string& relative) const {
  return read_meta_no_follow(folder_ / utf8_path(relative));
}

// "N": the C runtime's flag for a handle that child processes do not inherit.
UniqueFile open_file(const fs::path& path, const char* mode) {
  std::wstring wide(mode, mode + std::char_traits<char>::length(mode));
  return UniqueFile(_wfopen(path.c_str(), (wide + L"N").c_str()));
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
  } else if (m == "wbx") {
    access = GENERIC_WRITE, disposition = CREATE_NEW;
  } else {
    errno = EINVAL;
    return nullptr;
  }
  // Opening the reparse point itself means a link or junction is seen, not followed.
  HANDLE handle = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    auto error = last_windows_error();
    errno = error.category() == std::generic_category() ? error.value() : EIO;
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  bool own = GetFileInformationByHandle(handle, &info) &&
             (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
  if (own && m == "wb" && (info.nFileSizeHigh != 0 || info.nFileSizeLow != 0)) {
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
  std::FILE* file = _fdopen(fd, m == "wbx" ? "wb" : mode);
  if (file == nullptr) _close(fd);
  return UniqueFile(file);
}

Result<std::vector<ListedEntry>> list_folder(const std::string& folder) {
  std::error_code ec;
  std::vector<ListedEntry> out;
  for (fs::directory_iterator it(utf8_path(folder), ec), end; !ec && it != end; it.increment(ec)) {
    bool link = it->is_symlink(ec);
    if (ec) break;
    bool is_folder = !link && it->is_directory(ec);
    if (ec) break;
    out.push_back({path_text(it->path().filename()), is_folder});
  }
  if (ec) return std::unexpected(Error::disk(utf8_path(folder), ec));
  return out;
}

bool ordinary_file_name(std::string_view name) {
  if (name.empty()) return true;
  // Windows drops trailing dots and spaces, so "a." would reach the file "a". The names "." and
  // ".." are let through here, as is the empty name above.
  if (name.back() == '.' || name.back() == ' ') return name == "." || name == "..";
  // The device names hold with any extension ("aux.txt"), and with spaces before it.
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  // Device names ignore case: "aux .txt" is cut to "aux", raised to "AUX" and refused, while
  // "auxiliary.txt" passes.
  for (char& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (stem == device) return false;
  }
  // COM1–9 and LPT1–9, also with the superscript digits ¹ ² ³ that Windows counts as well.
  if (stem.size() >= 4 && (stem.starts_with("COM") || stem.starts_with("LPT"))) {
    std::string_view digit = std::string_view(stem).substr(3);
    // Exactly one digit counts, so "COM1" is refused but "COM0" and "COM10" pass. The superscripts
    // below take two bytes each in UTF-8.
    if (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') return false;
    if (digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3") return false;
  }
  return true;
}

// Lowercases in place, so names differing only in case compare equal. Pure ASCII names, the empty
// one included, finish without a conversion.
void fold_name_case(std::string& name) {
  bool ascii = true;
  for (char& c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  if (ascii) return;
  std::wstring wide = wide_text(name);
  // The first call only measures. The invariant locale keeps the result the same whatever the
  // user's language.
  int size = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                           nullptr, nullptr, 0);
  // On failure the name keeps its ASCII letters lowered and the rest unchanged.
  if (size <= 0) return;
  std::wstring lower(static_cast<std::size_t>(size), L'\0');
  LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.data(), static_cast<int>(wide.size()), lower.data(), size,
                nullptr, nullptr, 0);
  name = utf8_text(lower);
}

}  // namespace launcher::platform
