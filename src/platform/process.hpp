#pragma once
#include <expected>
#include <filesystem>
#include <string>

namespace launcher::platform {

// A started child process. Owns the handle; the process itself is never stopped by us.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // Zero-wait poll: true while the process has not ended.
  bool running();

 private:
  friend std::expected<ChildProcess, std::string> spawn_process(const std::filesystem::path&,
                                                                const std::filesystem::path&);
  long long id_ = -1;
#ifdef _WIN32
  void* handle_ = nullptr;
#endif
};

// Starts `program` with no arguments, in `working_dir`, with this process's environment less
// what only the embedded view reads (WEBKIT_*, DUSKHOLLOW_COMPOSITING).
std::expected<ChildProcess, std::string> spawn_process(const std::filesystem::path& program,
                                                      const std::filesystem::path& working_dir);

}  // namespace launcher::platform
