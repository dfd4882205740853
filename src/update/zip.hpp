#pragma once
#include <cstdint>
#include <filesystem>

#include "base/error.hpp"

namespace launcher::update {

// Whether the file begins as a ZIP archive does (a local file header).
bool looks_like_zip(const std::filesystem::path& file);

// Unpacks the one setup program that a ZIP update holds into `folder` and answers its path.
// Refused, with nothing left behind: more than one entry, a name with a folder or a drive, a
// name not ending in ".exe", a link, encryption, ZIP64, a method other than stored or deflated,
// more than `limit` bytes unpacked, and data that does not unpack to exactly the size and
// CRC-32 the archive states. The file is written under a name of ours, never the archive's.
Result<std::filesystem::path> unpack_setup_program(const std::filesystem::path& zip, const std::filesystem::path& folder,
                                                   std::uint64_t limit);

}  // namespace launcher::update
