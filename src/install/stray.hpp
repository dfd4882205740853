#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "install/manifest.hpp"

namespace launcher::install {

// Moves every file under Data and Interface that the manifest does not name into
// "Removed files", keeping its relative path there. Data/Cache, add-on folders and the
// partial files of manifest files stay; links are moved as links, never followed. Gives the
// moved relative paths, each logged once both walks have succeeded, or the first failure.
std::expected<std::vector<std::string>, std::error_code> clean_stray_files(const std::filesystem::path& install_dir,
                                                                          const std::vector<FileEntry>& entries);

}  // namespace launcher::install
