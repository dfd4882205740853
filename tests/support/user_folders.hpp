#pragma once
#include "settings/settings.hpp"

namespace launcher::testing {

// The folders a launcher started with this environment would work out.
inline settings::UserFolders user_folders(const platform::Environment& env) {
  return settings::find_user_folders(env).value();
}

}  // namespace launcher::testing
