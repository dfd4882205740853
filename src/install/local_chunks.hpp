#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "install/chunk_list.hpp"
#include "install/error.hpp"

namespace launcher::install {

// Cuts a file on disk with a list's parameters and gives, for each chunk of the list, the
// offset of the same bytes in that file, or nothing. Only chunks whose size some list entry
// has are hashed, so a file with nothing in common costs the cutting alone.
Result<std::vector<std::optional<std::uint64_t>>> find_local_chunks(const std::filesystem::path& file,
                                                                    const ChunkList& list,
                                                                    const std::atomic<bool>& cancel);

}  // namespace launcher::install
