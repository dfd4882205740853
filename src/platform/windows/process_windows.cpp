#include <windows.h>

#include <cwchar>
#include <cwctype>
#include <string_view>
#include <utility>

#include "platform/environment.hpp"
#include "platform/process.hpp"

namespace launcher::platform {
namespace {

// The system's text for an error code, as UTF-8.
std::string system_error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring wide = n != 0 ? std::wstring(buffer, n) : L"error " + std::to_wstring(code);
  if (buffer != nullptr) LocalFree(buffer);
  while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ')) wide.pop_back();
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
  return text;
}

// This process's environment less what only the embedded view reads, as a block for
// CreateProcessW: "NAME=value" strings, then an empty one.
std::wstring game_environment() {
  std::wstring block;
  wchar_t* strings = GetEnvironmentStringsW();
  if (strings == nullptr) return std::wstring(2, L'\0');
  for (const wchar_t* entry = strings; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    std::wstring_view text(entry);
    // names are matched without case, as Windows does; none of the view's has a non-ASCII letter
    std::wstring_view name = text.substr(0, text.find(L'=', 1));
    std::string upper(name.size(), '?');
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (name[i] < 0x80) upper[i] = static_cast<char>(std::towupper(name[i]));
    }
    if (launcher_only_variable(upper)) continue;
    block.append(text);
    block.push_back(L'\0');
  }
  FreeEnvironmentStringsW(strings);
  block.push_back(L'\0');
  return block;
}

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : id_(std::exchange(other.id_, -1)), handle_(std::exchange(other.handle_, nullptr)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    if (handle_ != nullptr) CloseHandle(handle_);
    id_ = std::exchange(other.id_, -1);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

// Closing the handle stops the watching only; the game keeps running.
ChildProcess::~ChildProcess() {
  if (handle_ != nullptr) CloseHandle(handle_);
}

// A failed wait counts as ended, like a finished process: the handle is of no further use.
Result<void> ChildProcess::wait_until_running(const std::filesystem::path&, std::chrono::milliseconds) {
  return {};
}

bool ChildProcess::running() {
  if (handle_ == nullptr) return false;
  if (WaitForSingleObject(handle_, 0) == WAIT_TIMEOUT) return true;
  CloseHandle(std::exchange(handle_, nullptr));
  id_ = -1;
  return false;
}

Result<ChildProcess> spawn_process(const std::filesystem::path& program, const std::filesystem::path& working_dir,
                                   const StartOptions& options) {
  if (!options.args.empty() || !options.variables.empty()) return fail(Code::Launch, "no start options on Windows");
  std::error_code ec;
  auto exe = std::filesystem::absolute(program, ec);
  if (ec) return fail(Code::Launch, ec.message());
  auto folder = std::filesystem::absolute(working_dir, ec);
  if (ec) return fail(Code::Launch, ec.message());
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  // The program's own name is the whole command line: no arguments.
  std::wstring command_line = L"\"" + exe.wstring() + L"\"";
  std::wstring environment = game_environment();
  if (!CreateProcessW(exe.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                      CREATE_DEFAULT_ERROR_MODE | CREATE_UNICODE_ENVIRONMENT, environment.data(), folder.c_str(),
                      &startup, &info)) {
    return fail(Code::Launch, system_error_text(GetLastError()));
  }
  CloseHandle(info.hThread);
  ChildProcess child;
  child.id_ = static_cast<long long>(info.dwProcessId);
  child.handle_ = info.hProcess;
  return child;
}

}  // namespace launcher::platform
