#include "shell/linux/restart.hpp"

#include <linux/close_range.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/log.hpp"
#include "platform/self_update.hpp"

namespace launcher::shell {

Result<std::string> program_path() {
  return TRY(platform::running_program().transform_error(as_text)).string();
}

Result<void> restart_process(const std::vector<std::string>& arguments) {
  auto program = TRY(program_path().transform_error(within("restart")));
  log::info("restart: starting " + program + " again");
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // The new image must not inherit our log files, sockets and the view's pipes.
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  execv(program.c_str(), argv.data());
  return std::unexpected(Error::text(std::string("restart: ") + std::strerror(errno)));
}

}  // namespace launcher::shell
