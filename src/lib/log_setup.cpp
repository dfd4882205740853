#include "lib/log_setup.hpp"

#include "platform/paths.hpp"

namespace launcher {

Result<std::filesystem::path> log_folder(const platform::Environment& env) {
  auto local = platform::local_data_dir(env);
  if (!local) return std::unexpected(Error::disk(local.error()));
  return *local / "logs";
}

void init_log_for_user(const platform::Environment& env, log::Console console) {
  log::init(log_folder(env).value_or(std::filesystem::path()), console);
}

}  // namespace launcher
