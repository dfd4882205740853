#include <gtest/gtest.h>

#include "install_fixture.hpp"
#include "support/system.hpp"

namespace launcher::install {
namespace {

namespace fs = std::filesystem;
using namespace launcher::testing;

class Check : public ::testing::Test, public InstallFixture {
 protected:
  CommandResult check(const std::vector<FileEntry>& files) {
    return harness.call("game_check", Json{{"manifest", manifest_json(files)}});
  }
  std::vector<std::string> plan_paths(const Json& answer) {
    std::vector<std::string> out;
    for (const auto& f : answer["plan"]["files"]) out.push_back(f["path"].get<std::string>());
    return out;
  }

  // Sizes 4, 8 and 3 give the expected byte totals: 15 for all three, 8 for `b` alone.
  FileEntry a = entry_for("Data/a.MPQ", "aaaa");
  FileEntry b = entry_for("Data/b.MPQ", "bbbbbbbb");
  FileEntry exe = entry_for("Game.exe", "exe");
};

TEST_F(Check, EmptyManifestIsPlay) {
  auto r = check({});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->dump(), R"({"state":"play","installDir":)" + Json(platform::path_text(game())).dump() + R"(,"plan":{"files":[],"bytes":0,"heldBytes":0}})");
}

TEST_F(Check, EmptyFolderIsInstallWithEveryFile) {
  // Only `b` has its own address, so the comparison below shows that the plan keeps it.
  b.url = "https://cdn.test/b";
  auto r = check({a, b, exe});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["state"], "install");
  EXPECT_EQ((*r)["plan"]["bytes"], 15);
  EXPECT_EQ((*r)["plan"]["files"][1].dump(), file_entry_json(b).dump());
  EXPECT_FALSE(fs::exists(game()));  // the check changes nothing
}

TEST_F(Check, JudgesFromMetadataAndRecordOnly) {
  write_text(at("Data/a.MPQ"), "AAAA");  // right size, damaged: no record, so current
  // Five bytes where the manifest says eight: the plan counts the full 8, not the missing 3.
  write_text(at("Data/b.MPQ"), "short");
  write_text(at("Game.exe"), "exe");
  auto r = check({a, b, exe});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["state"], "update");
  EXPECT_EQ(plan_paths(*r), std::vector<std::string>{"Data/b.MPQ"});
  EXPECT_EQ((*r)["plan"]["bytes"], 8);

  // A record that names another digest: the manifest moved on, so the file is planned.
  ASSERT_TRUE(save_records(records(), {{"Data/a.MPQ", {std::string(64, '0'), 4, 0}}}));
  r = check({a, b, exe});
  // The recorded size still matches, so only the digest can have added this file.
  EXPECT_EQ(plan_paths(*r), (std::vector<std::string>{"Data/a.MPQ", "Data/b.MPQ"}));
}

// An interrupted download: what its partial files hold counts as held, as a resume keeps it.
TEST_F(Check, CountsWhatPartialFilesOfPlannedFilesHold) {
  write_text(at("Data/a.MPQ.part"), "aa");        // half of a
  write_text(at("Data/b.MPQ.part"), "too long!");  // longer than b can be: a resume drops it
  write_text(at("Game.exe"), "exe");
  write_text(at("Game.exe.part"), "ex");           // beside a current file: nothing to resume
  auto r = check({a, b, exe});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["state"], "update");
  EXPECT_EQ((*r)["plan"]["bytes"], 12);
  EXPECT_EQ((*r)["plan"]["heldBytes"], 2);

  fs::remove(at("Data/b.MPQ.part"));
  MAKE_LINK_OR_SKIP(at("Game.exe"), at("Data/b.MPQ.part"));  // a link is never followed
  r = check({a, b, exe});
  EXPECT_EQ((*r)["plan"]["heldBytes"], 2);
}

TEST_F(Check, FolderInThePlaceOfAFileIsPlanned) {
  fs::create_directories(at("Data/a.MPQ"));
  write_text(at("Game.exe"), "exe");
  auto r = check({a, exe});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(plan_paths(*r), std::vector<std::string>{"Data/a.MPQ"});
}

TEST_F(Check, UnsafePathFailsTheWholeCheck) {
  write_text(at("Game.exe"), "exe");
  // One step down and two up ends above the game folder. The valid entry before it does not save
  // the answer.
  auto r = check({exe, entry_for("Data/../../x", "x")});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "unsafe");
}

TEST_F(Check, MalformedManifestIsAnArgumentError) {
  // Here the key is present but its object is incomplete; the second call lacks the key itself and
  // gets a different message.
  auto r = harness.call("game_check", Json{{"manifest", Json{{"version", "1"}}}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "invalid args `manifest` for command `game_check`: missing field `executable`");
  r = harness.call("game_check", Json::object());
  EXPECT_EQ(r.error(), "command game_check missing required key manifest");
}

}  // namespace
}  // namespace launcher::install
