/*
 * Checks the log writer and the reader that gathers logs for support, both on real files in
 * temporary folders. The logger is shared by the whole process: log::init chooses its folder, and
 * log::shutdown has to follow before another test chooses a different one. The LogFiles fixture
 * pairs the two calls around each of its tests, and LogFolder does so by hand. The SupportLog
 * tests need no logger, since they write their files directly and read them back through
 * collect_log_tail.
 */
#include <gtest/gtest.h>

#include <regex>

#include "base/log.hpp"
#include "platform/files.hpp"
#include "lib/support_log.hpp"
#include "support/commands.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"

namespace launcher {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

class LogFiles : public ::testing::Test {
 protected:
  void SetUp() override { log::init(dir.path() / "logs", log::Console::None); }
  // Runs before the fixture's members are destroyed, so the logger is shut down by the time
  // TempDir goes.
  void TearDown() override { log::shutdown(); }
  // Called while the logger is still running, so the tests rely on a line being readable as soon
  // as the log call returns.
  std::string file(const char* name) { return read_text(dir.path() / "logs" / name); }
  TempDir dir;
};

// On Windows the narrow form of such a name would go through the ANSI code page.
TEST(LogFolder, ANameOutsideTheCodePageHoldsTheLogsAndLinesEndWithLf) {
  TempDir dir;
  // Neither level of this path exists yet, so the logger has to create both.
  auto folder = dir.path() / platform::utf8_path("Журнал ✓ été") / "logs";
  log::init(folder, log::Console::None);
  log::info("x");
  log::shutdown();
  std::string text = read_text(folder / "launcher.log");
  EXPECT_TRUE(text.ends_with("[INFO][launcher_lib] x\n")) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST_F(LogFiles, WritesTheSameLinesToBothFilesInTheHouseFormat) {
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "logs"));  // nothing until the first line
  log::info("launcher 0.7.1 started");
  log::warn("disk: No space left on device");
  log::page("error", "page broke");
  // A page message at debug level is left out of both files, which is why five calls give four
  // lines below.
  log::page("debug", "dropped");
  log::error("bad");
  std::string text = file("Duskhollow.log");
  EXPECT_EQ(text, file("launcher.log"));
  std::regex line(R"(\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[(ERROR|WARN|INFO)\]\[(launcher_lib|webview)\] .*)");
  std::istringstream lines(text);
  std::vector<std::string> all;
  for (std::string l; std::getline(lines, l);) {
    EXPECT_TRUE(std::regex_match(l, line)) << l;
    // Skips the stamp, 12 characters of bracketed date and 10 of bracketed time, which the pattern
    // has already checked.
    all.push_back(l.substr(22));
  }
  EXPECT_EQ(all, (std::vector<std::string>{"[INFO][launcher_lib] launcher 0.7.1 started",
                                           "[WARN][launcher_lib] disk: No space left on device",
                                           "[ERROR][webview] page broke", "[ERROR][launcher_lib] bad"}));
}

TEST_F(LogFiles, StampsLinesInUtc) {
  auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc = testing::utc_time(now);
  char date[16];
  std::strftime(date, sizeof date, "[%Y-%m-%d]", &utc);
  log::info("x");
  // The first 12 characters of a line are the bracketed date.
  EXPECT_EQ(file("launcher.log").substr(0, 12), date);
}

TEST_F(LogFiles, AFullFileIsDeletedAndStartedAgain) {
  std::string message(1000, 'x');
  std::uintmax_t largest = 0;
  bool restarted = false;
  // A line takes 1,044 bytes: 22 of stamp, 21 of level and source, the message and a line feed.
  // 700 of them make 730,800 bytes, enough to pass the limit and force a restart.
  for (int i = 0; i < 700; ++i) {
    log::info(message);
    auto size = std::filesystem::file_size(dir.path() / "logs" / "launcher.log");
    EXPECT_LE(size, log::kFileLimit);
    // A file that is only appended to cannot shrink, so a smaller size means it was started again.
    if (size < largest) restarted = true;
    largest = std::max(largest, size);
  }
  EXPECT_TRUE(restarted);
  // Keep-one: no numbered copies beside the files.
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path() / "logs")) ++count;
  EXPECT_EQ(count, 2u);
}

// A record is one line, whatever its text: nothing can forge a line or wipe the history.
TEST_F(LogFiles, RecordsEscapeControlCharactersAndAreCapped) {
  // The line break inside this message must come out as a backslash and an n, which keeps the
  // imitation record within the real one. Backslashes are doubled, so escaped text can be told
  // from text that held a backslash from the start.
  log::warn("network: refused\n[2026-01-01][00:00:00][INFO][launcher_lib] game started: evil");
  // The length is given because the text holds a zero byte, where a plain C string would end.
  log::page("info", std::string("tab\there, bell\a, nul\0, esc\x1b[31m, back\\slash, caf\xc3\xa9", 50));
  log::info(std::string(600'000, 'x'));
  std::string text = file("launcher.log");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text.substr(0, 400);
  EXPECT_NE(text.find("[WARN][launcher_lib] network: refused\\n[2026-01-01][00:00:00][INFO]"), std::string::npos);
  EXPECT_NE(text.find("tab\\there, bell\\x07, nul\\x00, esc\\x1b[31m, back\\\\slash, caf\xc3\xa9\n"), std::string::npos);
  // 600,000 less 591,808 leaves 8,192 bytes of message before the note.
  auto cut = text.find(" [cut: 591808 more bytes]\n");
  ASSERT_NE(cut, std::string::npos);
  // The cap of 8,192 falls between the two bytes of the last character. A result of 8,193 means
  // that character was kept whole and no note was added.
  EXPECT_EQ(log::record_text(std::string(8191, 'x') + "\xc3\xa9").size(), 8193u);  // a character is never split
}

TEST_F(LogFiles, AFailedSettingsSaveLeavesOneDiskWarning) {
  testing::IsolatedUser user;
  // A plain file in the folder's place makes the save fail. The caller gets only the code "disk";
  // the detail goes to the log, in a single line.
  write_text(user.root.path() / "config", "a file where the folder should be");
  testing::CommandHarness harness(user.env);
  auto result = harness.call("settings_set_options", {{"minimizeOnLaunch", true}, {"bandwidthMbps", 0},
                                                      {"autoUpdate", true}, {"closeToTray", true}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "disk");
  std::string text = file("launcher.log");
  EXPECT_NE(text.find("[WARN][launcher_lib] disk: "), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

// Sets ages explicitly, since files written moments apart may carry equal times. It uses the file
// clock because last_write_time takes that clock's time points, whose epoch may differ from the
// system clock's.
void set_age(const std::filesystem::path& path, int seconds_ago) {
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(seconds_ago));
}

TEST(SupportLog, JoinsLogFilesOldestFirstAndSkipsOtherNames) {
  TempDir dir;
  // The newer file is written first, so listing files in order of creation would give the wrong
  // result.
  write_text(dir / "launcher.log", "newer\n");
  write_text(dir / "Duskhollow.log", "older\n");
  write_text(dir / "other.txt", "no");
  write_text(dir / "shout.LOG", "no");
  write_text(dir / ".log", "no");
  std::filesystem::create_directory(dir / "folder.log");  // matches but reads as nothing
  set_age(dir / "launcher.log", 10);
  set_age(dir / "Duskhollow.log", 100);
  EXPECT_EQ(collect_log_tail(dir.path()), "older\nnewer\n");
  // A folder that does not exist gives empty text, not an error.
  EXPECT_EQ(collect_log_tail(dir / "missing"), "");
}

TEST(SupportLog, CutsTheTailAtACharacterBoundaryAndReplacesBadBytes) {
  TempDir dir;
  // 1,048,577 bytes whose 2nd byte continues a two-byte character: the tail starts at the 3rd.
  std::string text = "\xC3\xA9" + std::string(kSupportLogLimit - 1, 'a');
  write_text(dir / "a.log", text);
  auto tail = collect_log_tail(dir.path());
  // The last 1,048,576 bytes would begin with the second half of the character, so that byte is
  // dropped and 1,048,575 remain.
  EXPECT_EQ(tail.size(), kSupportLogLimit - 1);
  EXPECT_EQ(tail, text.substr(2));

  write_text(dir / "a.log", "ok \xff\xfe end");
  // Each bad byte becomes its own U+FFFD, three bytes in UTF-8; the pair is not merged into one.
  EXPECT_EQ(collect_log_tail(dir.path()), "ok \xEF\xBF\xBD\xEF\xBF\xBD end");
}

}  // namespace
}  // namespace launcher
