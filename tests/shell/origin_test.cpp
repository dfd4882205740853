/*
 * Checks the rules on addresses and callers as tables of input and expected answer. origin_of
 * reduces a URI to its origin, call_allowed and navigation_allowed decide who may call the bridge
 * and where the view may go, and opener_url_allowed and opener_address decide what may be opened
 * outside. The functions get all they need as arguments, so no window or browser is started. Rows
 * use EXPECT and print their input or label, so one failure names itself and the rest still run.
 */
#include <gtest/gtest.h>

#include <optional>

#include "shell/common/opener_rule.hpp"
#include "shell/common/origin.hpp"

namespace launcher::shell {
namespace {

TEST(Origin, IsSchemeAndAuthorityInLowerCase) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"duskhollow://app/", "duskhollow://app"},
      {"duskhollow://app/home?x=1#y", "duskhollow://app"},
      {"duskhollow://app", "duskhollow://app"},
      {"DUSKHOLLOW://APP/index.html", "duskhollow://app"},
      {"https://example.gg:8443/a", "https://example.gg:8443"},
      {"duskhollow://app.evil/", "duskhollow://app.evil"},
      {"duskhollow://app@evil/", ""},
      {"about:blank", ""},
      {"data:text/html,hi", ""},
      {"/relative/path", ""},
      {"", ""},
      {"1http://x/", ""},
  };
  for (const auto& [uri, origin] : cases) EXPECT_EQ(origin_of(uri), origin) << uri;
}

// The page's address, the claimed origin and the key must all be right. In the look-alike and port
// rows the address and the claim agree with each other and the key is correct, yet the call is
// refused: agreement is not enough, both must be the application's own origin.
TEST(BridgeOriginRule, AnswersOnlyTheApplicationsMainFrame) {
  constexpr std::string_view key = "k-123";
  struct Case {
    const char* what;
    CallSource source;
    bool allowed;
  };
  const Case cases[] = {
      {"the app's page", {"duskhollow://app/home", "duskhollow://app", key}, true},
      {"no key (a frame without the bridge script)", {"duskhollow://app/", "duskhollow://app", ""}, false},
      {"a wrong key", {"duskhollow://app/", "duskhollow://app", "k-124"}, false},
      {"a foreign claimed origin", {"duskhollow://app/", "https://evil.example", key}, false},
      {"an opaque origin", {"duskhollow://app/", "null", key}, false},
      {"the view on a foreign page", {"https://evil.example/", "duskhollow://app", key}, false},
      {"the view on about:blank", {"about:blank", "duskhollow://app", key}, false},
      {"a look-alike host", {"duskhollow://app.evil/", "duskhollow://app.evil", key}, false},
      {"another port", {"duskhollow://app:1/", "duskhollow://app:1", key}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(call_allowed(c.source, key), c.allowed) << c.what;
  // Both keys are empty and so equal; a plain comparison would let this call through.
  EXPECT_FALSE(call_allowed({"duskhollow://app/", "duskhollow://app", ""}, "")) << "an empty expected key";
}

TEST(NavigationRule, KeepsTheViewOnTheApplication) {
  const std::pair<std::string_view, bool> cases[] = {
      {"duskhollow://app/", true},          {"duskhollow://app/boards?x", true},
      {"https://example.gg/", false},       {"http://127.0.0.1:47800/", false},
      {"file:///etc/passwd", false},        {"about:blank", false},
      {"javascript:alert(1)", false},       {"duskhollow://other/", false},
  };
  for (const auto& [uri, allowed] : cases) EXPECT_EQ(navigation_allowed(uri), allowed) << uri;
}

TEST(OpenerRule, OpensOnlyWebAndMailAddresses) {
  const std::pair<std::string_view, bool> cases[] = {
      {"https://example.gg/fr/status", true},
      {"http://127.0.0.1:47800/en", true},
      {"HTTPS://EXAMPLE.GG/", true},
      {"mailto:support@example.gg", true},
      {"file:///etc/passwd", false},
      {"FILE:///etc/passwd", false},
      {"duskhollow://app/", false},
      {"javascript:alert(1)", false},
      {"steam://run/1", false},
      {"smb://host/share", false},
      {"/relative", false},
      {"https:relative", false},
      {"https:///etc/passwd", false},
      {"https://host/with space", false},
      {"https://host/\n", false},
      {"mailto:", false},
      {"", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(opener_url_allowed(url), allowed) << url;
}

// Field names are decoded and lowered before they are matched, while values stay encoded:
// ?SUBJECT=s&%62ody=b&in-reply-to=x becomes ?subject=s&body=b, since %62 is b. The first subject
// wins, and a field without = is dropped. An encoded ? or & in the address refuses the whole link,
// because a later decoding could turn it into a new field. A recipient given only as to= does not
// count, and web addresses pass unchanged.
TEST(OpenerRule, MailLinksKeepOnlyTheAddressSubjectAndBody) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"mailto:support@example.gg", "mailto:support@example.gg"},
      {"MAILTO:support@example.gg", "mailto:support@example.gg"},
      {"mailto:a@example.gg?subject=Hi%20there&body=Line%0Aand", "mailto:a@example.gg?subject=Hi%20there&body=Line%0Aand"},
      {"mailto:a@example.gg?attach=/etc/passwd", "mailto:a@example.gg"},
      {"mailto:a@example.gg?Attachment=file:///home/me/.ssh/id_rsa&subject=x", "mailto:a@example.gg?subject=x"},
      {"mailto:a@example.gg?cc=b@evil.example&bcc=c@evil.example&to=d@evil.example&body=b",
       "mailto:a@example.gg?body=b"},
      {"mailto:a@example.gg?SUBJECT=s&%62ody=b&in-reply-to=x", "mailto:a@example.gg?subject=s&body=b"},
      {"mailto:a@example.gg?subject=first&subject=second&attach=x", "mailto:a@example.gg?subject=first"},
      {"mailto:a@example.gg?subject&body=b&=x&&", "mailto:a@example.gg?body=b"},
      {"mailto:a@example.gg#fragment", "mailto:a@example.gg"},
      {"mailto:a@example.gg,b@example.gg?subject=s", "mailto:a@example.gg,b@example.gg?subject=s"},
      {"mailto:a@example.gg%3Fattach=/etc/passwd", std::nullopt},
      {"mailto:a@example.gg%26attach=/etc/passwd", std::nullopt},
      {"mailto:?to=a@example.gg&subject=s", std::nullopt},
      {"mailto:?subject=s", std::nullopt},
      {"mailto:a%ZZ@example.gg", std::nullopt},
      {"mailto:a%00@example.gg", std::nullopt},
      {"https://example.gg/?attach=x", "https://example.gg/?attach=x"},
      {"file:///etc/passwd", std::nullopt},
  };
  for (const auto& [url, address] : cases) EXPECT_EQ(opener_address(url), address) << url;
}

}  // namespace
}  // namespace launcher::shell
