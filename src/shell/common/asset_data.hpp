#pragma once
#include <cstddef>
#include <string_view>

// The generated side of the asset table (see asset_pack.cpp).
namespace launcher::shell::generated {

struct AssetRecord {
  const char* path;
  std::size_t offset;  // into blob()
  std::size_t size;    // compressed
  std::size_t raw_size;
};

struct AssetKey {
  const char* name;
  int index;
};

extern const AssetRecord kAssets[];
extern const std::size_t kAssetCount;
extern const char* const kScriptHashes[];
extern const std::size_t kScriptHashCount;
const unsigned char* blob();

// Perfect-hash lookup of a URL path; -1 when no file has it.
int asset_index(std::string_view path);

}  // namespace launcher::shell::generated
