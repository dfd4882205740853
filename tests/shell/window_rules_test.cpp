/*
 * Checks three window rules: when repeated page crashes mean giving up, what closing the window
 * does, and which headers accompany a served page. Crash times are passed in as values, so the
 * minute-long window is tested without waiting.
 */
#include "shell/common/window_rules.hpp"

#include <gtest/gtest.h>

#include "shell/common/page.hpp"

namespace launcher::shell {
namespace {

using namespace std::chrono_literals;

TEST(PageCrashes, GivesUpOnTheThirdEndWithinAMinute) {
  const PageCrashes::Clock::time_point start{};
  struct Case {
    const char* what;
    std::vector<std::chrono::seconds> ends;
    bool give_up;  // after the last end
    std::size_t recent;
  };
  // An end exactly 60 s old still counts, an older one is dropped. With ends at 0, 30 and 61 s the
  // first is 61 s old at the last, which leaves two; in the burst only 200, 201 and 202 remain.
  const Case cases[] = {
      {"one end", {0s}, false, 1},
      {"two ends", {0s, 5s}, false, 2},
      {"three within a minute", {0s, 20s, 40s}, true, 3},
      {"three within exactly a minute", {0s, 30s, 60s}, true, 3},
      {"the first more than a minute before the third", {0s, 30s, 61s}, false, 2},
      {"spread out over hours", {0s, 3600s, 7200s, 10800s}, false, 1},
      {"a burst after quiet ones", {0s, 100s, 200s, 201s, 202s}, true, 3},
  };
  for (const auto& c : cases) {
    PageCrashes crashes;
    bool give_up = false;
    // Each pass overwrites the answer, so only the one after the last end is compared.
    for (auto at : c.ends) give_up = crashes.give_up_after_end(start + at);
    EXPECT_EQ(give_up, c.give_up) << c.what;
    EXPECT_EQ(crashes.recent(), c.recent) << c.what;
  }
}

TEST(CloseAction, QuitsHidesToTheTrayOrStaysOnTheTaskbar) {
  // With the first argument false the second makes no difference.
  EXPECT_EQ(close_action(false, true), CloseAction::Quit);
  EXPECT_EQ(close_action(false, false), CloseAction::Quit);
  EXPECT_EQ(close_action(true, true), CloseAction::HideToTray);
  EXPECT_EQ(close_action(true, false), CloseAction::Minimise) << "no icon would bring a hidden window back";
}

TEST(PageHeaders, EveryServedFileCarriesItsTypeThePolicyAndNoSniffing) {
  for (auto uri : {"duskhollow://app/home", "duskhollow://app/nothing-here.js"}) {
    PageResponse page = serve_page(uri);
    auto headers = page.headers();
    // Stops before the indexing below could run past the end. Headers are compared by position, so
    // their order matters too.
    ASSERT_EQ(headers.size(), 3u) << uri;
    EXPECT_EQ(headers[0].first, "Content-Type");
    EXPECT_EQ(headers[0].second, page.type) << uri;
    EXPECT_EQ(headers[1].first, "Content-Security-Policy");
    EXPECT_EQ(headers[1].second, page_policy());
    // The line above compares the header with page_policy() itself; this one pins a directive the
    // policy must contain.
    EXPECT_NE(headers[1].second.find("object-src 'none'"), std::string::npos);
    EXPECT_EQ(headers[2].first, "X-Content-Type-Options");
    EXPECT_EQ(headers[2].second, "nosniff");
  }
}

}  // namespace
}  // namespace launcher::shell
