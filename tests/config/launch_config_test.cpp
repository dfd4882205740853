/*
 * Checks the rules that turn a ticket, an account, a realm and a locale into the text of the game
 * client's configuration. Small checks come first: each takes an outside value and accepts it,
 * normalises it or refuses it. The last test feeds values of those shapes, with an existing
 * configuration, to launch_config_text and compares the whole output byte for byte. The tests
 * share only kTicket, and each table runs to its end even when a row fails.
 */
#include <gtest/gtest.h>

#include "config/launch_config.hpp"

namespace launcher::config {
namespace {

// Sixteen characters, a digit first. Several refused tickets below are this one with a single
// character changed.
constexpr std::string_view kTicket = "3ABCDEFGHJKLMN27";

TEST(LaunchShapes, ATicketHasItsLengthAlphabetAndCheckCharacter) {
  const std::pair<std::string, bool> cases[] = {
      {std::string(kTicket), true}, {"7ZZZZZZZZZZZZZZZ", true}, {"2222222222222222", true},
      {"AABCDEFGHJKLMN27", false},  // begins with a letter
      {"3ABCDEFGHJKLMN2", false},   // 15 characters
      {"3ABCDEFGHJKLMN277", false}, {"3aBCDEFGHJKLMN27", false}, {"1ABCDEFGHJKLMN27", false},
      {"3ABCDEFGHJKLMN28", false},  {"8ABCDEFGHJKLMN27", false}, {"", false},
  };
  for (const auto& [ticket, ok] : cases) EXPECT_EQ(accepted_ticket(ticket), ok) << ticket;
}

// The answer is the upper-cased account, or nullopt. Sixteen characters pass and seventeen are
// refused, not cut; an accented letter is refused as well.
TEST(LaunchShapes, AnAccountIsUpToSixteenLettersAndDigitsInUpperCase) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"Player7", "PLAYER7"}, {"a", "A"}, {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
      {"ABCDEFGHIJKLMNOPQ", std::nullopt}, {"bad-name", std::nullopt}, {"", std::nullopt},
      {"caf\u00E9", std::nullopt}, {"two words", std::nullopt},
  };
  for (const auto& [account, expected] : cases) EXPECT_EQ(accepted_account(account), expected) << account;
}

TEST(LaunchShapes, TheLoginIsAccountAndTicketOrTheTicketAloneAndNeedsAValidTicket) {
  // A std::string copy, because operator+ does not join a literal and a string_view.
  std::string ticket(kTicket);
  EXPECT_EQ(login_value(ticket, "Player7"), "PLAYER7#" + ticket);
  EXPECT_EQ(login_value(ticket, std::nullopt), ticket);
  // An unusable account does not stop the login: it is left out and the ticket goes alone.
  EXPECT_EQ(login_value(ticket, "way-too-long-account"), ticket);
  EXPECT_EQ(login_value(std::nullopt, "Player7"), std::nullopt);
  // kTicket with its leading 3 moved to the end: same length and characters, but a letter comes
  // first.
  EXPECT_EQ(login_value("ABCDEFGHJKLMN273", "Player7"), std::nullopt);
}

TEST(LaunchShapes, LocaleMustBeShippedByTheClient) {
  std::vector<std::string_view> paths{"Wow.exe", "Data/frFR/locale-frFR.MPQ", "Data/frfr/locale-frfr.MPQ"};
  EXPECT_TRUE(accepted_locale("frFR", paths));
  EXPECT_FALSE(accepted_locale("enUS", paths));
  // Refused although the paths list a matching file, so being listed is not enough.
  EXPECT_FALSE(accepted_locale("frfr", paths));
  // The path must match in case too: here one has a small "data" and the other a small "mpq".
  EXPECT_FALSE(accepted_locale("frFR", {"data/frFR/locale-frFR.MPQ", "Data/frFR/locale-frFR.mpq"}));
}

struct LaunchCase {
  std::string name;
  std::string text;
  // Filled by position: default settings, realm, login, locale. Empty braces for the login or
  // locale mean the launch has none.
  LaunchLines lines;
  std::string expected;
};

TEST(LaunchConfigText, BuildsTheClientsConfiguration) {
  std::string ticket(kTicket);
  // Output lines end in CRLF even where the input had a bare LF. Keys match whatever their case,
  // so an existing gxvsync keeps the default gxVSync out. The string with an explicit length of 25
  // needs it, as its second byte is a NUL. In the long value, a two-byte character follows 1,023
  // bytes and is dropped whole, not split.
  const LaunchCase cases[] = {
      {"realm and login on an empty file", "", {{}, "realm.example:3724", "PLAYER7#" + ticket, {}},
       "SET realmlist \"realm.example:3724\"\r\nSET accountName \"PLAYER7#" + ticket + "\"\r\n"},
      {"old realm, portal and login lines removed",
       "SET realmList \"old\"\n  set PORTAL \"p\"\nSET accountName \"OLD\"\n\nSET  realmlist\t\"spaced\"\nSET gxVSync \"0\"\n",
       {{}, "new", ticket, {}},
       "\r\nSET gxVSync \"0\"\r\nSET realmlist \"new\"\r\nSET accountName \"" + ticket + "\"\r\n"},
      {"login lines stay without a ticket", "SET accountName \"OLD\"\nSET portal \"p\"\n", {{}, "r", {}, {}},
       "SET accountName \"OLD\"\r\nSET realmlist \"r\"\r\n"},
      {"manifest defaults in key order, existing lines win",
       "SET gxvsync \"1\"\n",
       {{{"gxVSync", "0"}, {"SET", "x"}, {"bad-key", "1"}, {"Portal", "y"}, {"", "z"}, {"B_2", "b"}, {"A1", "a"}}, "r", {}, {}},
       "SET gxvsync \"1\"\r\nSET A1 \"a\"\r\nSET B_2 \"b\"\r\nSET SET \"x\"\r\nSET realmlist \"r\"\r\n"},
      {"quotes and line breaks removed from outside values", "",
       {{{"motd", "say \"hi\"\r\nSET x \"1\""}}, "re\"alm\n", {}, {}},
       "SET motd \"say hiSET x 1\"\r\nSET realmlist \"realm\"\r\n"},
      {"empty realm still written", "", {{}, "", {}, {}}, "SET realmlist \"\"\r\n"},
      {"control characters and line separators dropped", "",
       {{{"motd", std::string("a\0b\vc\fd\te\x7f" "f\xC2\x85g\xE2\x80\xA8h\xE2\x80\xA9i\xC2\xA0j", 25)}}, "r", {}, {}},
       "SET motd \"abcdefgh" "i\xC2\xA0j\"\r\nSET realmlist \"r\"\r\n"},
      {"long values cut at a character", "", {{}, std::string(1023, 'x') + "\xC3\xA9" + "tail", {}, {}},
       "SET realmlist \"" + std::string(1023, 'x') + "\"\r\n"},
      {"locale lines in place and appended", "SET locale \"enUS\"\nSET x \"1\"\n", {{}, "r", {}, "frFR"},
       "SET locale \"frFR\"\r\nSET x \"1\"\r\nSET realmlist \"r\"\r\nSET installLocale \"frFR\"\r\n"},
      {"Latin-1 lines kept, unless the launch rewrites their key",
       "SET chatName \"caf\xE9\"\r\nSET realmlist \"x\xE9\"\r\nset PORTAL \"caf\xE9\"\r\n\tSET  accountName \"\xE9\"\r\n"
       "SET locale \"\xE9\"\r\n",
       {{}, "r", "ABC", "frFR"},
       "SET chatName \"caf\xE9\"\r\nSET realmlist \"r\"\r\nSET accountName \"ABC\"\r\nSET locale \"frFR\"\r\n"
       "SET installLocale \"frFR\"\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(launch_config_text(c.text, c.lines), c.expected) << c.name;
}

}  // namespace
}  // namespace launcher::config
