#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "install/manifest.hpp"
#include "base/json.hpp"
#include "base/error.hpp"
#include <filesystem>

namespace launcher::install {

// The files a run would download, with their byte total.
struct InstallPlan {
  std::vector<FileEntry> files;
  std::uint64_t bytes = 0;
  // Of `bytes`, what partial files beside the planned files already hold: a run resumes them.
  std::uint64_t held_bytes = 0;

  void add(const FileEntry& entry) {
    files.push_back(entry);
    bytes += entry.size;
  }
};

Json plan_json(const InstallPlan& plan);

// The answer of game_check for the client in `dir`, judged with the record in `records_file`:
// "state", "installDir", "plan" (with "heldBytes", the part already downloaded). Reads metadata
// only, never content.
Result<Json> check_install(const std::filesystem::path& dir, const std::filesystem::path& records_file,
                           const Manifest& manifest);

}  // namespace launcher::install
