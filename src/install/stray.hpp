#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "install/manifest.hpp"

namespace launcher::install {

// Moves every file under Data and Interface that the manifest does not name into
// "Removed files", keeping its relative path there. Data/Cache, add-on folders and the
// partial files of manifest files stay; links are moved as links, never followed. Gives the
// moved relative paths, each logged once both walks have succeeded, or the first failure
// ("disk", naming its path).
Result<std::vector<std::string>> clean_stray_files(const std::filesystem::path& install_dir,
                                                   const std::vector<FileEntry>& entries);

}  // namespace launcher::install
