#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "install/transfer.hpp"

namespace launcher::install {

// Below this a list saves too little to be worth its round trip.
inline constexpr std::uint64_t kSmallestChunkedUpdate = 1u << 20;

// Builds the new version of an outdated file from the chunks it shares with it, when the
// server publishes `<url>.chunks`: known chunks are copied from the file on disk, missing ones
// are fetched with Range requests, adjacent ones joined, and each is checked as it arrives.
// Files under 1 MiB are left to the whole download. The partial file must not exist. Gives the digest of a complete partial file; nothing when
// the whole file is to be downloaded as usual, the partial file then holding the verified
// first bytes (possibly none) for a resumed download to continue from. Fails only on cancel
// (the partial file kept for the next run) or a disk failure.
Result<std::optional<std::string>> update_from_chunks(FetchContext& ctx, const std::filesystem::path& destination,
                                                      const std::filesystem::path& partial, const std::string& url,
                                                      const FileEntry& entry);

}  // namespace launcher::install
