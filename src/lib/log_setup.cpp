#include "lib/log_setup.hpp"

#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace launcher {

Result<std::filesystem::path> log_folder(const platform::Environment& env) {
  auto local = platform::local_data_dir(env);
  if (!local) return std::unexpected(Error::disk(local.error()));
  return *local / "logs";
}

void init_log_for_user(const platform::Environment& env, log::Console console) {
  auto folder = log_folder(env);
  // Private before the first line: the log names the player's folders. A failure here shows
  // when the log itself cannot open.
  if (folder) {
    (void)platform::create_private_folder(folder->parent_path());
    (void)platform::create_private_folder(*folder);
  }
  log::init(folder.value_or(std::filesystem::path()), console);
}

}  // namespace launcher
