/*
 * Checks how version strings are read and ordered, which publication times count as valid, and
 * what a feed body leads to. The feed cases go through read_feed with 1.4.0 as the running
 * version; it yields an error, an empty success for no update, or the update itself. describe then
 * turns an update into the JSON that the page gets. The signatures here are single letters, so
 * reading a feed does not verify them.
 */
#include "update/feed.hpp"

#include <gtest/gtest.h>

#include "support/deep_json.hpp"
#include "update/version.hpp"

namespace launcher::update {
namespace {

TEST(Version, OrdersAsSemanticVersioningDoes) {
  // Each is lower than the next.
  const char* ladder[] = {"0.9.9", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                          "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.10.0", "10.0.0"};
  // Only neighbours are compared, in both directions. The ladder covers the easily missed rules:
  // numeric parts compare as numbers (beta.2 before beta.11, 1.0.1 before 1.10.0), a number ranks
  // below a word (alpha.1 before alpha.beta), and a pre-release ranks below its release.
  for (std::size_t i = 0; i + 1 < std::size(ladder); ++i) {
    auto a = parse_version(ladder[i]), b = parse_version(ladder[i + 1]);
    ASSERT_TRUE(a && b) << ladder[i] << " " << ladder[i + 1];
    EXPECT_EQ(compare(*a, *b), std::strong_ordering::less) << ladder[i] << " < " << ladder[i + 1];
    EXPECT_EQ(compare(*b, *a), std::strong_ordering::greater);
  }
  // Leading v's are dropped, even two of them, and build metadata after the plus sign has no part
  // in the order.
  EXPECT_EQ(compare(*parse_version("vv1.5.0+build.7"), *parse_version("1.5.0")), std::strong_ordering::equal);
  // A leading zero is refused both in the core (01.5.0) and in a numeric pre-release part
  // (1.5.0-01), and a separator must have something after it.
  for (const char* bad : {"", "1.5", "1.5.0.1", "01.5.0", "1.5.0-", "1.5.0-01", "1.5.0-a..b", "x1.5.0", "1.5.0+", "1.-5.0"}) {
    EXPECT_FALSE(parse_version(bad)) << bad;
  }
}

TEST(Feed, PublishedTimesMustBeRfc3339WithADateTimeAndZone) {
  // Accepted edge cases: a lower-case t, a fraction of a second, second 60 for a leap second, and
  // 29 February in the leap year 2024.
  for (const char* good : {"2026-12-13T15:04:05Z", "2026-12-13t15:04:05.250+01:00", "2024-02-29T23:59:60-08:00"}) {
    EXPECT_TRUE(is_rfc3339(good)) << good;
  }
  // Refused here: a space in place of the T, month 13, 29 February in 2025, a missing zone, a dot
  // without digits after it, and a zone offset without its colon.
  for (const char* bad : {"2026-12-13", "2026-12-13 15:04:05Z", "2026-13-01T00:00:00Z", "2025-02-29T00:00:00Z",
                          "2026-12-13T15:04:05", "2026-12-13T15:04:05.Z", "2026-12-13T15:04:05+0100", "13/12/2026"}) {
    EXPECT_FALSE(is_rfc3339(bad)) << bad;
  }
}

struct FeedCase {
  const char* name;
  std::string body;
  const char* expect;  // the version offered, "null", or "fail"
};

TEST(Feed, ReadsWhatThePublisherWrites) {
  const std::vector<std::string> keys = {"linux-x86_64"};
  // A feed is checked even when it offers nothing newer: version 1.0.0 with a bad pub_date fails
  // instead of giving null. 1.4.0-rc.1 is below the running 1.4.0 and gives null, while 1.4.1-rc.1
  // is above it and is offered.
  const FeedCase cases[] = {
      {"newer", R"({"version":"1.5.0","platforms":{"linux-x86_64":{"url":"https://x/a","signature":"s"}}})", "1.5.0"},
      {"leading v", R"({"version":"v1.5.0","platforms":{"linux-x86_64":{"url":"https://x/a","signature":"s"}}})", "1.5.0"},
      {"name for version", R"({"name":"vv2.0.0","url":"https://x/a","signature":"s"})", "2.0.0"},
      {"equal", R"({"version":"1.4.0","url":"https://x/a","signature":"s"})", "null"},
      {"lower", R"({"version":"1.3.9","url":"https://x/a","signature":"s"})", "null"},
      {"pre-release of the running version", R"({"version":"1.4.0-rc.1","url":"u","signature":"s"})", "null"},
      {"pre-release of the next", R"({"version":"1.4.1-rc.1","url":"https://x/a","signature":"s"})", "1.4.1-rc.1"},
      {"extra fields", R"({"version":"1.5.0","url":"https://x/a","signature":"s","channel":"beta","size":3})", "1.5.0"},
      {"top-level pair", R"({"version":"1.5.0","url":"https://x/a","signature":"s"})", "1.5.0"},
      {"only foreign keys", R"({"version":"1.5.0","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})", "fail"},
      {"no entry at all", R"({"version":"1.5.0"})", "fail"},
      {"entry without signature", R"({"version":"1.5.0","platforms":{"linux-x86_64":{"url":"u"}}})", "fail"},
      {"bad pub_date", R"({"version":"1.5.0","pub_date":"yesterday","url":"u","signature":"s"})", "fail"},
      {"bad pub_date, no update", R"({"version":"1.0.0","pub_date":"yesterday"})", "fail"},
      {"version not semantic", R"({"version":"1.5","url":"u","signature":"s"})", "fail"},
      {"version a number", R"({"version":150,"url":"u","signature":"s"})", "fail"},
      {"not JSON", "<html>maintenance</html>", "fail"},
      {"not an object", R"(["1.5.0"])", "fail"},
      {"notes not a text", R"({"version":"1.5.0","notes":7,"url":"u","signature":"s"})", "fail"},
      {"nested too deep", R"({"version":"1.5.0","url":"u","signature":"s","x":)" + testing::deep_json(100000) + "}",
       "fail"},
  };
  for (const auto& c : cases) {
    auto read = read_feed(c.body, "1.4.0", keys);
    // The outer test separates failure from success, the inner one an empty success from an
    // update. The version comes back without its leading v's, so vv2.0.0 is expected as 2.0.0.
    std::string got = !read ? "fail" : !*read ? "null" : (*read)->version;
    EXPECT_EQ(got, c.expect) << c.name;
    if (!read) {
      EXPECT_TRUE(read.error().detail.starts_with("updater: ")) << c.name;
    }
  }
}

TEST(Feed, PicksTheFirstKeyItKnowsAndDescribesTheUpdate) {
  // The keys are in order of preference. The feed has no entry for the first one, so the second
  // supplies the address and signature.
  const std::vector<std::string> keys = {"windows-x86_64-nsis", "windows-x86_64"};
  auto read = read_feed(R"({"version":"1.5.0","notes":"Faster.","pub_date":"2026-12-13T10:00:00Z","platforms":{
      "linux-x86_64":{"url":"https://x/l","signature":"L"},
      "windows-x86_64":{"url":"https://x/w","signature":"W"}}})",
                        "1.4.0", keys);
  ASSERT_TRUE(read && *read);
  EXPECT_EQ((*read)->url, "https://x/w");
  EXPECT_EQ((*read)->signature, "W");
  Json page = describe(**read, "1.4.0");
  EXPECT_EQ(page["currentVersion"], "1.4.0");
  EXPECT_EQ(page["version"], "1.5.0");
  EXPECT_EQ(page["date"], "2026-12-13T10:00:00Z");
  EXPECT_EQ(page["body"], "Faster.");
  // rawJson keeps the feed as it was received, including entries for systems that were not picked.
  EXPECT_EQ(page["rawJson"]["platforms"]["linux-x86_64"]["url"], "https://x/l");

  // A top-level address and signature serve whatever the platform keys are. The optional notes and
  // date then appear in the page's JSON as null.
  auto plain = read_feed(R"({"version":"1.5.0","url":"https://x/a","signature":"s"})", "1.4.0", keys);
  Json bare = describe(**plain, "1.4.0");
  EXPECT_TRUE(bare["date"].is_null());
  EXPECT_TRUE(bare["body"].is_null());
}

}  // namespace
}  // namespace launcher::update
