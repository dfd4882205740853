#pragma once
#include <span>
#include <string_view>

#include "shell/common/assets.hpp"

// The generated side of the asset table (see tools/asset_pack).
namespace launcher::shell::generated {

extern const std::span<const Asset> kTable;  // sorted by path
extern const std::span<const std::string_view> kScriptHashes;

}  // namespace launcher::shell::generated
