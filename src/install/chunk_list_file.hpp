#pragma once
#include <filesystem>
#include <string>

#include "install/chunk_list.hpp"

namespace launcher::install {

// Cuts a file and digests every chunk: the list `duskhollowctl manifest` publishes beside it.
Result<ChunkList> chunk_list_of(const std::filesystem::path& file, ChunkParams params);

}  // namespace launcher::install
