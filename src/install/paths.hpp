#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace launcher::install {

// Maps a manifest path into the install folder, or nothing when it could leave it: empty,
// rooted, with "\", ":" or a NUL byte, a first component ".", or any "..". Empty and "."
// components after the first are dropped.
// The same rule on the text alone: the safe path, components joined by single "/".
std::optional<std::string> client_relative(std::string_view path);

std::optional<std::filesystem::path> resolve_client_path(const std::filesystem::path& install_dir,
                                                         std::string_view path);

}  // namespace launcher::install
