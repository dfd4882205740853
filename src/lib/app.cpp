#include "lib/app.hpp"

#include "build_config.hpp"
#include "lib/log.hpp"
#include "settings/settings.hpp"

namespace launcher {

int run(int, char**) {
  const auto& env = platform::process_environment();
  (void)log::init_for_user(env, log::Console::Stdout);
  log::info(std::string("launcher ") + build::kVersion + " started");
  settings::settle_install_dir(env);
  return 0;
}

}  // namespace launcher
