#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/error.hpp"

namespace launcher::platform {

// What a program gets besides its own name: arguments, and variables set on top of the
// environment it inherits (a variable of the same name is replaced).
struct StartOptions {
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> variables;
};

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

  // For a program that runs another (Wine a Windows game): waits until a process of the child's
  // session has `program`'s file mapped, which is when it runs it, or the child ended by itself
  // with status 0. A child that ends with another status, or has not started it within
  // `limit`, fails ("launch") with the reason; the latter is stopped with all its session. Where
  // programs start directly (Windows), the program runs already.
  Result<void> wait_until_running(const std::filesystem::path& program, std::chrono::milliseconds limit);

 private:
  friend Result<ChildProcess> spawn_process(const std::filesystem::path&, const std::filesystem::path&,
                                            const StartOptions&);
  long long id_ = -1;
#ifdef _WIN32
  void* handle_ = nullptr;
#endif
};

// Starts `program` in `working_dir`, with this process's environment less the launcher's own
// variables (`launcher_only_variable`); no arguments unless `options` give
// some. Windows takes no options: its programs start as they are. Fails ("launch") with the reason.
Result<ChildProcess> spawn_process(const std::filesystem::path& program, const std::filesystem::path& working_dir,
                                   const StartOptions& options = {});

}  // namespace launcher::platform
