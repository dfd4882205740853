#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/error.hpp"

namespace launcher::install {

// The engine's failures, worded for the log. A "disk" failure is Error::disk: the path it
// failed on and the system's text, like every other "disk" line of the launcher.
Error unsafe_entry(const std::string& path);
Error unreachable(const std::string& text);
Error http_status(const std::string& path, std::uint16_t status);
Error corrupt_download(const std::string& path);
Error cancelled();
// Disk, with the path and the system's text for the last failed call.
Error last_system_error(const std::filesystem::path& path);

}  // namespace launcher::install
