/*
 * Wraps registry, shell, dialog and process calls, turning their status codes into Result errors
 * with a prefix for the operation. The three autostart functions work on one registry value, found
 * by the same key and name. enable_autostart and start_again both build their text with
 * command_line, and text crosses between UTF-8 and UTF-16 at each call.
 */
#include "shell/windows/desktop.hpp"

#include <shellapi.h>
#include <shobjidl.h>

#include "build_config.hpp"
#include "platform/windows/command_line.hpp"
#include "platform/windows/system_error.hpp"
#include "shell/windows/com.hpp"

namespace launcher::shell {
namespace {

using platform::utf8_text;
using platform::wide_text;

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::wstring value_name() { return wide_text(build::kProductName); }

// Registry functions return their error code directly, so it is passed in here and not read from
// the thread's last error.
std::string error_text(LSTATUS status) { return platform::windows_error(static_cast<DWORD>(status)).message(); }

}  // namespace

std::wstring command_line(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  std::wstring line;
  platform::append_command_argument(line, program.native());
  for (const auto& argument : arguments) platform::append_command_argument(line, wide_text(argument));
  return line;
}

Result<bool> autostart_enabled() {
  DWORD type = 0, size = 0;
  // With no data buffer this only tests that a string value exists; it does not compare the stored
  // command with this program. A value of another type comes back as an error, not as false.
  LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kRunKey, value_name().c_str(), RRF_RT_REG_SZ, &type, nullptr, &size);
  if (status == ERROR_FILE_NOT_FOUND) return false;
  if (status != ERROR_SUCCESS) return std::unexpected(Error::text("autostart: " + error_text(status)));
  return true;
}

Result<void> enable_autostart(const std::filesystem::path& program) {
  std::wstring line = command_line(program, {"--minimized"});
  // The size is in bytes and includes the terminator: a line of 10 characters gives (10 + 1) * 2 =
  // 22. An existing value is overwritten.
  LSTATUS status = RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, value_name().c_str(), REG_SZ, line.c_str(),
                                   static_cast<DWORD>((line.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS) return std::unexpected(Error::text("autostart: " + error_text(status)));
  return {};
}

Result<void> disable_autostart() {
  LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, value_name().c_str());
  // A value that is already absent counts as success, so disabling twice does no harm.
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return std::unexpected(Error::text("autostart: " + error_text(status)));
  return {};
}

Result<void> shell_open(const std::string& url) {
  std::wstring target = wide_text(url);
  SHELLEXECUTEINFOW run{};
  run.cbSize = sizeof run;
  // The first flag makes the call finish its launch work before returning; the second suppresses
  // the system's error box, leaving the failure to the returned error.
  run.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  run.lpVerb = L"open";
  run.lpFile = target.c_str();
  run.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&run)) return std::unexpected(Error::text("opener: " + platform::last_windows_error().message()));
  return {};
}

Result<std::optional<std::string>> choose_folder(HWND owner, const std::string& title,
                                                 const std::optional<std::string>& start) {
  ComPtr<IFileOpenDialog> dialog;
  // The calling thread must have COM initialised, or this fails and the chooser is reported as
  // unavailable.
  HRESULT result = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog));
  if (FAILED(result)) return std::unexpected(Error::text("dialog: the folder chooser is not available"));
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // Adds to the dialog's default options. Limiting the choice to the file system matters below,
  // where a file path is asked of the chosen item.
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  if (!title.empty()) dialog->SetTitle(wide_text(title).c_str());
  if (start) {
    ComPtr<IShellItem> folder;
    // A start folder that cannot be resolved is ignored, and the dialog opens at its own default
    // place.
    if (SUCCEEDED(SHCreateItemFromParsingName(wide_text(*start).c_str(), nullptr, IID_PPV_ARGS(&folder)))) {
      dialog->SetFolder(folder.Get());
    }
  }
  result = dialog->Show(owner);
  // Cancelling is also a failure code, so it must be tested before FAILED to come back as an empty
  // choice and not as an error.
  if (result == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::optional<std::string>();
  if (FAILED(result)) return std::unexpected(Error::text("dialog: the folder chooser failed"));
  ComPtr<IShellItem> chosen;
  LPWSTR path = nullptr;
  if (FAILED(dialog->GetResult(&chosen)) || FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
    return std::unexpected(Error::text("dialog: the chosen folder has no path"));
  }
  std::string text = utf8_text(path);
  // The shell allocated this string for the caller, so it is freed once the UTF-8 copy is made.
  CoTaskMemFree(path);
  return std::optional<std::string>(std::move(text));
}

Result<void> start_again(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  std::wstring line = command_line(program, arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, hence the mutable local buffer. The program is
  // also given separately, so it is not worked out from the quoted text.
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return std::unexpected(Error::text("restart: " + platform::last_windows_error().message()));
  }
  // Closing the handles only gives up our hold on them; the new process keeps running.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

}  // namespace launcher::shell
