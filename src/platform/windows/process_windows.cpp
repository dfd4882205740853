#include <windows.h>

#include <utility>

#include "platform/process.hpp"

namespace launcher::platform {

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

ChildProcess::~ChildProcess() {
  if (handle_ != nullptr) CloseHandle(handle_);
}

bool ChildProcess::running() {
  if (handle_ == nullptr) return false;
  return WaitForSingleObject(handle_, 0) == WAIT_TIMEOUT;
}

std::expected<ChildProcess, std::string> spawn_process(const std::filesystem::path& program,
                                                      const std::filesystem::path& working_dir) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  std::wstring command_line = L"\"" + program.wstring() + L"\"";
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      working_dir.c_str(), &startup, &info)) {
    return std::unexpected(std::string("CreateProcessW failed: error ") + std::to_string(GetLastError()));
  }
  CloseHandle(info.hThread);
  ChildProcess child;
  child.id_ = static_cast<long long>(info.dwProcessId);
  child.handle_ = info.hProcess;
  return child;
}

}  // namespace launcher::platform
