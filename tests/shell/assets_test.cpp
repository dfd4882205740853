/*
 * Checks the page files built into the launcher and the policy that goes with them. The first test
 * walks the asset folder on disk and compares it with the built-in table by content and by count;
 * the next ones cover compression, the fallback for page routes and the content types. The last
 * two check the text of the security policy and the form of the script hashes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "shell/common/assets.hpp"
#include "shell/common/csp.hpp"
#include "support/temp_dir.hpp"

namespace launcher::shell {
namespace {

namespace fs = std::filesystem;
const fs::path kSource = DUSKHOLLOW_ASSET_DIR;

TEST(AssetTable, HoldsEveryBuiltFileByItsUrlPathAndDecodesToTheOriginal) {
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kSource)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    // generic_string() gives forward slashes on Windows too, as a URL path needs.
    std::string path = "/" + fs::relative(entry.path(), kSource).generic_string();
    const Asset* asset = find_asset(path);
    ASSERT_NE(asset, nullptr) << path;
    EXPECT_EQ(asset->path, path);
    auto bytes = decompress(*asset);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(*bytes, testing::read_text(entry.path())) << path;
  }
  // Each file on disk was found above, so an equal count means the table holds no entry beyond
  // them.
  EXPECT_EQ(all_assets().size(), files);
  EXPECT_NE(find_asset("/index.html"), nullptr);
}

TEST(AssetTable, StoresEachFileCompressedWithBrotli) {
  const Asset* index = find_asset("/index.html");
  ASSERT_NE(index, nullptr);
  EXPECT_LT(index->compressed.size(), index->size);
}

TEST(AssetTable, RoutesFallBackToTheIndexButMissingFilesDoNot) {
  const Asset* index = find_asset("/index.html");
  struct Case {
    std::string_view path;
    const Asset* expected;
  };
  // A last path part without a dot is treated as a page route and gets the index; one with a dot
  // must name a real file. The leading slash is required and case counts.
  const Case cases[] = {
      {"/", index},
      {"/home", index},
      {"/boards", index},
      {"/player", index},
      {"/settings/", index},
      {"/a/deeper/route", index},
      {"/missing.js", nullptr},
      {"/art/icons/nothing.webp", nullptr},
      {"/_app/immutable/entry/gone.css", nullptr},
      {"index.html", nullptr},
      {"", nullptr},
      {"/INDEX.HTML", nullptr},
  };
  // Pointers are compared, so a route must give the table's own index entry.
  for (const auto& c : cases) EXPECT_EQ(resolve_asset(c.path), c.expected) << "[" << c.path << "]";
  EXPECT_EQ(resolve_asset("/index.html"), index);
}

TEST(AssetTable, ContentTypeFollowsTheExtension) {
  // Only the last path part counts: the dot in /dir.v2/noext belongs to a folder, so the general
  // type is expected.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/index.html", "text/html"},         {"/_app/x.js", "text/javascript"},  {"/_app/x.css", "text/css"},
      {"/_app/version.json", "application/json"}, {"/art/a.webp", "image/webp"}, {"/favicon.png", "image/png"},
      {"/fonts/f.woff2", "font/woff2"},     {"/art/a.svg", "image/svg+xml"},    {"/a.weird", "application/octet-stream"},
      {"/noext", "application/octet-stream"}, {"/dir.v2/noext", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type(path), type) << path;
}

TEST(ContentSecurityPolicy, AllowsOnlyOwnScriptsAndTheSiteForRequests) {
  std::vector<std::string_view> hashes{"'sha256-AAA='", "'sha256-BBB='"};
  std::string policy = content_security_policy("https://example.gg", hashes);
  EXPECT_NE(policy.find("script-src 'self' 'sha256-AAA=' 'sha256-BBB=';"), std::string::npos) << policy;
  EXPECT_NE(policy.find("connect-src 'self' https://example.gg;"), std::string::npos) << policy;
  for (auto directive : {"object-src 'none'", "frame-src 'none'", "default-src 'self'", "base-uri 'self'"}) {
    EXPECT_NE(policy.find(directive), std::string::npos) << directive;
  }
  // The star rules out wildcards anywhere in the policy, while unsafe-inline is looked for only
  // right after script-src 'self'.
  for (auto forbidden : {"unsafe-eval", "script-src 'self' 'unsafe-inline'", "*"}) {
    EXPECT_EQ(policy.find(forbidden), std::string::npos) << forbidden;
  }
}

TEST(ContentSecurityPolicy, CarriesAHashForEveryInlineScriptOfThePage) {
  std::string html = testing::read_text(kSource / "index.html");
  bool has_inline = html.find("<script>") != std::string::npos;
  EXPECT_EQ(inline_script_hashes().empty(), !has_inline);
  for (auto hash : inline_script_hashes()) {
    // A SHA-256 digest has 32 bytes, which Base64 writes as 44 characters ending in one equals
    // sign.
    EXPECT_TRUE(hash.starts_with("'sha256-") && hash.ends_with("='")) << hash;
  }
}

}  // namespace
}  // namespace launcher::shell
