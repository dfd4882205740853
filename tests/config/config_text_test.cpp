/*
 * Covers the game's configuration file from single lines up to whole files. Three tables feed
 * strings to the functions that find a line's key, read a value and rewrite a text; the later
 * tests run the same functions on real files in a temporary folder, with missing, linked and
 * leftover files. A rewrite must carry over what it does not understand, so many cases hold bytes
 * that are not UTF-8. Rewritten texts end every line with CR LF, whatever ending the input had.
 */
#include <gtest/gtest.h>

#include "support/system.hpp"

#include "config/config_file.hpp"
#include "support/temp_dir.hpp"

namespace launcher::config {
namespace {

using launcher::testing::read_text;
using launcher::testing::TempDir;
using launcher::testing::write_text;

struct KeyCase {
  std::string line;
  // Null when the line sets nothing: the first word is not SET, no word follows it, or the bytes
  // are not UTF-8. A key that is found comes back with its ASCII letters in lower case.
  std::optional<std::string> key;
};

TEST(SetLineKey, RecognisesSetLinesByTheirWords) {
  const KeyCase cases[] = {
      {"SET gxVSync \"1\"", "gxvsync"},
      {"set GXVSYNC \"0\"", "gxvsync"},
      {"  sEt   Key\t\"v\"  ", "key"},
      {"SET a\"b\"", "a\"b\""},                        // quotes are part of the word
      {"SET\u00A0nbsp \"1\"", "nbsp"},                  // no-break space separates words
      {"\u3000SET\u2003wide\u0085\"1\"", "wide"},      // ideographic, em space, next line
      {"SET \u00C4Bc \"1\"", "\u00C4bc"},               // only ASCII letters fold
      {"SET", std::nullopt},
      {"  set  ", std::nullopt},
      {"SETX key \"1\"", std::nullopt},
      {"SE key", std::nullopt},
      {"SET\u200Bkey \"1\"", std::nullopt},             // zero-width space is not white space
      {"\xEF\xBB\xBFSET key \"1\"", std::nullopt},      // byte-order mark glued to the first word
      {"# SET key \"1\"", std::nullopt},
      {"", std::nullopt},
      {"SET name \"Jos\xE9\"", std::nullopt},           // Latin-1: carried over, never interpreted
  };
  for (const auto& c : cases) EXPECT_EQ(set_line_key(c.line), c.key) << c.line;
}

struct ValueCase {
  std::string text;
  std::string key;
  // Null means that no line gives the key a quoted value. That differs from an empty string, which
  // is the value of a line with "" after the key.
  std::optional<std::string> value;
};

// A later line counts only if it has a readable value: in the first case the unquoted third line
// has none, so the second line answers, and a later Latin-1 line does not hide the earlier "1". A
// missing closing quote is tolerated, and the value then runs to the end of the line without its
// CR.
TEST(ReadConfigValue, TakesTheLastSetLineWithAValue) {
  const ValueCase cases[] = {
      {"SET realmlist \"a\"\nSET realmlist \"b\"\nSET realmlist b\n", "realmlist", "b"},
      {"SET gxResolution \"1920x1080\r\n", "gxresolution", "1920x1080"},
      {"SET key \"\"", "KEY", ""},
      {"SET key novalue", "key", std::nullopt},
      {"SET key \" spaced \"", "key", " spaced "},
      {"SET key \"x\ry\"\r\n", "key", "x\ry"},
      {"SET \u00C4a \"1\"", "\u00E4a", std::nullopt},
      {"SET \u00C4a \"1\"", "\u00C4A", "1"},
      {"SET a \"\xE9\"\r\nSET b \"2\"", "a", std::nullopt},
      {"SET a \"1\"\r\nSET a \"\xE9\"", "a", "1"},
      {"", "a", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_config_value(c.text, c.key), c.value) << c.text;
}

struct UpdateCase {
  std::string name;
  std::string text;
  // Applied in this order: keys that have no line in the text are appended one after the other as
  // listed here.
  UpdateList updates;
  std::string expected;
};

// The first line of an updated key is rewritten where it stands, with the key spelled as in the
// update, and further lines of that key are dropped. A line whose key cannot be recognised,
// because of a byte-order mark or a Latin-1 byte, stays as it is and the new line is appended.
TEST(UpdateConfigText, RewritesInPlaceAndAppendsTheRest) {
  const UpdateCase cases[] = {
      {"empty text", "", {{"gxVSync", "1"}, {"maxFPS", "60"}}, "SET gxVSync \"1\"\r\nSET maxFPS \"60\"\r\n"},
      {"other case and spacing", "set GXVSYNC \"0\"\nSET  maxfps   \"0\"", {{"gxVSync", "1"}, {"maxFPS", "60"}},
       "SET gxVSync \"1\"\r\nSET maxFPS \"60\"\r\n"},
      {"later duplicates dropped", "a\nSET gxVSync \"0\"\nb\nc\nd\ne\nSET gxVSync \"0\"\nf\n", {{"gxVSync", "1"}},
       "a\r\nSET gxVSync \"1\"\r\nb\r\nc\r\nd\r\ne\r\nf\r\n"},
      {"other duplicates untouched", "SET x \"1\"\nSET x \"2\"\n", {{"y", "3"}},
       "SET x \"1\"\r\nSET x \"2\"\r\nSET y \"3\"\r\n"},
      {"opaque lines in place", "SET\n\nfoo bar\nSET a \"0\"", {{"a", "1"}, {"b", "2"}},
       "SET\r\n\r\nfoo bar\r\nSET a \"1\"\r\nSET b \"2\"\r\n"},
      {"one empty line", "\n", {{"a", "1"}}, "\r\nSET a \"1\"\r\n"},
      {"inner CR stays", "x\ry\nSET a \"0\"\r\n", {{"a", "1"}}, "x\ry\r\nSET a \"1\"\r\n"},
      {"byte-order mark", "\xEF\xBB\xBFSET a \"0\"\r\n", {{"a", "1"}}, "\xEF\xBB\xBFSET a \"0\"\r\nSET a \"1\"\r\n"},
      {"non-ASCII key", "SET \u00C4a \"0\"\n", {{"\u00E4a", "1"}}, "SET \u00C4a \"0\"\r\nSET \u00E4a \"1\"\r\n"},
      {"no value still replaced", "SET a\n", {{"A", "1"}}, "SET A \"1\"\r\n"},
      {"Latin-1 lines kept byte for byte", "SET name \"Jos\xE9\"\nSET a \"0\"\r\n# caf\xE9",
       {{"a", "1"}}, "SET name \"Jos\xE9\"\r\nSET a \"1\"\r\n# caf\xE9\r\n"},
      {"Latin-1 line of an updated key", "SET a \"\xE9\"\n", {{"a", "1"}}, "SET a \"\xE9\"\r\nSET a \"1\"\r\n"},
  };
  // The case's name labels a failure, since the texts run over several lines.
  for (const auto& c : cases) EXPECT_EQ(update_config_text(c.text, c.updates), c.expected) << c.name;
}

TEST(ConfigFile, LivesInTheClientsWtfFolder) {
  EXPECT_EQ(config_file_path("/games/dusk"), std::filesystem::path("/games/dusk/WTF/Config.wtf"));
}

TEST(ConfigFile, MissingFileReadsAsEmptyAndWriteNeedsTheFolder) {
  TempDir dir;
  auto path = config_file_path(dir.path());
  EXPECT_EQ(read_config_text(path), "");
  // The folder "WTF" does not exist yet. The write has to fail rather than create it, which the
  // next check confirms.
  EXPECT_FALSE(write_config_text(path, "SET a \"1\"\r\n"));
  EXPECT_FALSE(std::filesystem::exists(path.parent_path()));
}

// Replacing a file we could not read would leave the player with our few lines only.
TEST(ConfigFile, OnlyAMissingFileIsEmptyForARewrite) {
  TempDir dir;
  auto path = config_file_path(dir.path());
  std::filesystem::create_directories(path.parent_path());
  EXPECT_EQ(read_config_for_rewrite(path), "");
  MAKE_LINK_OR_SKIP("nowhere.wtf", path);
  // The link's target is missing, so following it finds no file: this still counts as an empty
  // start, not as a failure.
  EXPECT_EQ(read_config_for_rewrite(path), "");
  std::filesystem::remove(path);
  MAKE_LINK_OR_SKIP("Config.wtf", path);  // a link to itself: there, but unreadable
  // The plain read turns this failure into empty text, while the read for a rewrite reports it, so
  // that a caller can stop before replacing the file.
  EXPECT_EQ(read_config_text(path), "");
  EXPECT_FALSE(read_config_for_rewrite(path));
  write_text(dir / "WTF" / "real.wtf", "SET a \"\xE9\"\n");
  std::filesystem::remove(path);
  MAKE_LINK_OR_SKIP("real.wtf", path);
  // A link to a readable file is followed, and the Latin-1 byte comes through unchanged.
  EXPECT_EQ(read_config_for_rewrite(path), "SET a \"\xE9\"\n");
}

// The client may write Latin-1: an update must not cost the player any other setting.
TEST(ConfigFile, NonUtf8FileKeepsEveryUntouchedByte) {
  TempDir dir;
  auto path = config_file_path(dir.path());
  std::string original = "SET accountName \"JOS\xC9\"\r\nSET gxVSync \"0\"\r\nSET chatName \"caf\xE9\xFF\"\r\n";
  write_text(path, original);
  auto text = read_config_text(path);
  // Checked before the write, so a read that loses bytes is told apart from an update that does.
  ASSERT_EQ(text, original);
  ASSERT_TRUE(write_config_text(path, update_config_text(text, {{"gxVSync", "1"}})));
  EXPECT_EQ(read_text(path), "SET accountName \"JOS\xC9\"\r\nSET gxVSync \"1\"\r\nSET chatName \"caf\xE9\xFF\"\r\n");
}

// Nor one that a write killed halfway left behind.
TEST(ConfigFile, WriteReplacesTheWholeFileAndLeavesNoTemporary) {
  TempDir dir;
  auto path = config_file_path(dir.path());
  // Longer than the new text, so writing over the old bytes without cutting the file would leave a
  // tail of "x".
  write_text(path, std::string(4096, 'x'));
  // A leftover of an earlier write, holding an account line. The next write has to clear it away.
  write_text(path.parent_path() / "Config.wtf.tmp-483920117", "SET accountName \"HERO#2ABCDEFGHIJKLMNO\"\r\n");
  ASSERT_TRUE(write_config_text(path, "SET a \"1\"\r\n"));
  EXPECT_EQ(read_text(path), "SET a \"1\"\r\n");
  // Counts everything in the folder (the empty braces make the end iterator). One entry means that
  // neither the planted temporary nor one of this write's own remains.
  auto entries = std::distance(std::filesystem::directory_iterator(path.parent_path()), {});
  EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace launcher::config
