#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "install/manifest.hpp"
#include "lib/json.hpp"
#include "platform/environment.hpp"

namespace launcher::install {

// The files a run would download, with their byte total.
struct InstallPlan {
  std::vector<FileEntry> files;
  std::uint64_t bytes = 0;

  void add(const FileEntry& entry) {
    files.push_back(entry);
    bytes += entry.size;
  }
};

Json plan_json(const InstallPlan& plan);

// The answer of game_check: "state", "installDir", "plan". Reads metadata only, never content.
// The error is a code, already logged, or the JSON writer's text for an unwritable folder name.
std::expected<Json, std::string> check_install(const platform::Environment& env, const Manifest& manifest);

}  // namespace launcher::install
