#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <cstring>
#include <random>
#include <vector>

#include "base/json.hpp"
#include "base/log.hpp"
#include "platform/files.hpp"
#include "platform/self_update.hpp"
#include "platform/windows/system_error.hpp"

namespace launcher::platform {
namespace {

// The last call's failure, read as every other Windows file error is.
std::unexpected<Error> system_failure(const std::string& what) {
  return fail(Code::Disk, what + ": " + last_windows_error().message());
}

}  // namespace

Result<std::filesystem::path> running_program() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return system_failure("cannot find the running program");
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

// The setup program replaces the files, whoever installed them.
Result<void> can_replace_program(const std::filesystem::path&, const std::filesystem::path&) { return {}; }

std::optional<std::string> installing_package(const std::filesystem::path&, const std::filesystem::path&) {
  return std::nullopt;
}

Result<std::filesystem::path> update_folder(const std::filesystem::path&) {
  wchar_t temp[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n > MAX_PATH) return system_failure("cannot find the temporary folder");
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    auto folder = std::filesystem::path(temp) / (L"duskhollow-update-" + std::to_wstring(random()));
    if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return system_failure("cannot make the update folder");
  }
  return fail(Code::Disk, "cannot make the update folder");
}

std::vector<std::string> update_platform_keys() { return {"windows-x86_64-nsis", "windows-x86_64"}; }

bool update_archives_accepted() { return true; }

// Each update is received in a new folder of its own under the temporary folder; the setup
// program still runs from there when the launcher has ended, so the folder is removed at the
// next start instead. A file that is still open (a download under way) or running (a setup
// program that has not quite ended) cannot be deleted, and keeps its folder for a later start.
void hold_update_file(std::FILE*) {}
void update_file_written(UniqueFile& file) { file.reset(); }

void remove_stale_update_files(const std::filesystem::path&) {
  wchar_t temp[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n > MAX_PATH) return;
  std::filesystem::path folder(temp);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder / L"duskhollow-update-*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<std::filesystem::path> stale;
  do {
    std::wstring name = found.cFileName;
    bool plain_folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                        (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    if (plain_folder && name.size() > 18 && name.find_first_not_of(L"0123456789", 18) == std::wstring::npos) {
      stale.push_back(folder / name);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  for (const auto& dir : stale) {
    std::uint64_t bytes = 0;
    bool emptied = true;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
      std::error_code size_ec;
      auto size = entry.is_regular_file(size_ec) ? entry.file_size(size_ec) : 0;
      if (DeleteFileW(entry.path().c_str())) {
        bytes += size_ec ? 0 : size;
      } else {
        emptied = false;
      }
    }
    if (emptied && RemoveDirectoryW(dir.c_str())) {
      log::info("updater: removed " + path_text(dir.filename()) + ", left by an earlier update (" + std::to_string(bytes) +
                " bytes)");
    }
  }
}

Result<void> check_update_file(const std::filesystem::path& file) {
  UniqueFile in = open_own_file(file, "rb");
  if (!in) return fail(Code::Disk, "cannot open the update file");
  // The DOS header points to the NT headers: "PE\0\0", an x64 machine, a PE32+ optional header.
  IMAGE_DOS_HEADER dos{};
  IMAGE_NT_HEADERS64 nt{};
  bool program = std::fread(&dos, sizeof dos, 1, in.get()) == 1 && dos.e_magic == IMAGE_DOS_SIGNATURE &&
                 _fseeki64(in.get(), dos.e_lfanew, SEEK_SET) == 0 && std::fread(&nt, sizeof nt, 1, in.get()) == 1 &&
                 nt.Signature == IMAGE_NT_SIGNATURE && nt.FileHeader.Machine == IMAGE_FILE_MACHINE_AMD64 &&
                 nt.OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
  if (!program) return fail(Code::Text, "updater: the update file is not a 64-bit Windows program");
  // An NSIS setup program carries its data after the program part, behind a first header that
  // starts on a 512-byte boundary: flags, 0xDEADBEEF, "NullsoftInst". Any other program would
  // be started with switches it does not know.
  constexpr std::size_t kBlock = 512;
  constexpr unsigned char kMark[] = {0xef, 0xbe, 0xad, 0xde, 'N', 'u', 'l', 'l', 's', 'o', 'f', 't', 'I', 'n', 's', 't'};
  std::vector<unsigned char> buffer(kBlock * 128);
  if (_fseeki64(in.get(), 0, SEEK_SET) != 0) return fail(Code::Disk, "cannot read the update file");
  for (;;) {
    std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in.get());
    for (std::size_t at = 0; at + 4 + sizeof kMark <= n; at += kBlock) {
      if (std::memcmp(&buffer[at + 4], kMark, sizeof kMark) == 0) return {};
    }
    if (n < buffer.size()) break;
  }
  return fail(Code::Text, "updater: the update file is not a setup program");
}

// A setup program cannot be asked, but it carries its launcher's facts in its version block
// (scripts/windows-setup-program copies them there): read as `--build-info` would print them,
// with the whole public-key file in place of its key line. A setup program made without them
// is not asked.
Result<std::optional<std::string>> ask_build_facts(const std::filesystem::path& file) {
  DWORD unused = 0;
  DWORD size = GetFileVersionInfoSizeW(file.c_str(), &unused);
  if (size == 0) return std::nullopt;
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return std::nullopt;
  struct Translation {
    WORD language, codepage;
  };
  Translation* translation = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
      length < sizeof(Translation)) {
    return std::nullopt;
  }
  auto value = [&](const wchar_t* key) -> std::optional<std::string> {
    wchar_t path[128];
    std::swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language, translation->codepage, key);
    wchar_t* text = nullptr;
    UINT units = 0;
    if (!VerQueryValueW(block.data(), path, reinterpret_cast<void**>(&text), &units) || text == nullptr) return std::nullopt;
    return utf8_text(std::wstring_view(text, wcsnlen(text, units)));
  };
  auto origin = value(L"LauncherOrigin");
  if (!origin) return std::nullopt;
  Json facts{{"program", "duskhollow"},
             {"version", value(L"LauncherVersion").value_or("")},
             {"origin", *origin},
             {"updatePublicKey", value(L"LauncherUpdatePublicKey").value_or("")},
             {"testHooks", value(L"LauncherTestHooks") == "true"},
             {"buildType", value(L"LauncherBuildType").value_or("")}};
  return facts.dump();
}

Result<Handover> hand_over_update(const std::filesystem::path& program, const std::filesystem::path& file) {
  // The setup program must carry its own name to be started as one.
  auto setup = std::filesystem::path(file).replace_extension(L".exe");
  if (setup != file && !MoveFileExW(file.c_str(), setup.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return system_failure("cannot name the setup program");
  }
  // Passive, as an update of this installation, and start the launcher again afterwards. The
  // folder is the running launcher's, not whichever install the registry names last; NSIS takes
  // /D= last on the line and unquoted, spaces and all.
  std::wstring switches = L"/P /UPDATE /R /D=" + program.parent_path().wstring();
  SHELLEXECUTEINFOW run{};
  run.cbSize = sizeof(run);
  run.fMask = SEE_MASK_NOASYNC;
  run.lpVerb = L"open";
  run.lpFile = setup.c_str();
  run.lpParameters = switches.c_str();
  run.nShow = SW_SHOWNORMAL;
  // ShellExecuteEx may hand the start to shell extensions, which are COM objects, and this runs
  // on the updater's own thread, which has no apartment of its own yet.
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  BOOL started = ShellExecuteExW(&run);
  DWORD error = GetLastError();
  if (SUCCEEDED(com)) CoUninitialize();
  if (!started) {
    SetLastError(error);
    return system_failure("cannot start the setup program");
  }
  return Handover::Exit;
}

}  // namespace launcher::platform
