#include <windows.h>
#include <shellapi.h>

#include <random>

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
Result<void> can_replace_program(const std::filesystem::path&) { return {}; }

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

Result<Handover> hand_over_update(const std::filesystem::path&, const std::filesystem::path& file) {
  // The setup program must carry its own name to be started as one.
  auto setup = std::filesystem::path(file).replace_extension(L".exe");
  if (setup != file && !MoveFileExW(file.c_str(), setup.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return system_failure("cannot name the setup program");
  }
  // Passive, as an update of this installation, and start the launcher again afterwards.
  SHELLEXECUTEINFOW run{};
  run.cbSize = sizeof(run);
  run.fMask = SEE_MASK_NOASYNC;
  run.lpVerb = L"open";
  run.lpFile = setup.c_str();
  run.lpParameters = L"/P /UPDATE /R";
  run.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&run)) return system_failure("cannot start the setup program");
  return Handover::Exit;
}

}  // namespace launcher::platform
