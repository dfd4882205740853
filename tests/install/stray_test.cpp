/*
 * Checks the cleanup that moves files the manifest does not name out of Data and Interface into
 * "Removed files", where they keep their relative path. Each test lays out a temporary install
 * folder, runs clean_stray_files on it, and compares the returned list and the places where the
 * files now lie. The link tests make sure that the cleanup does not reach through a link into
 * another folder. The failure tests check that a file which could not be set aside is still where
 * it was.
 */
#include "install/stray.hpp"

#include <gtest/gtest.h>

#include "support/system.hpp"

#include "read_only.hpp"
#include "support/temp_dir.hpp"

namespace launcher::install {
namespace {

namespace fs = std::filesystem;
using namespace launcher::testing;

// Size and hash are left blank, as these tests vary the path alone.
FileEntry named(std::string path) { return {std::move(path), 0, "", std::nullopt}; }

TEST(StrayFiles, MovesOnlyWhatTheClientDoesNotName) {
  TempDir dir;
  std::vector<std::string> stay{
      "data/common.mpq",                         // named as Data/Common.MPQ: ASCII case ignored
      "Data/common.MPQ.part",                    // partial download of a manifest file
      "Data/CACHE/x.wdb",                        // the cache, in any case
      "Interface/AddOns/MyAddon/MyAddon.lua",    // an add-on
      "Interface/AddOns/loose.txt",              // directly in AddOns
      "Interface/AddOns/Blizzard_Kept/kept.lua",  // named by the manifest
      "Data/Spaced.MPQ",                         // named as Data//Spaced.MPQ: the same file
      "Data/Other.MPQ.part",                     // named as Data/./Other.MPQ, partly downloaded
      "WTF/Config.wtf",                          // other folders are never touched
      "Screenshots/s.jpg",
      "top.txt",
  };
  std::vector<std::string> moved{
      "Data/old.MPQ",
      "Data/sub/deep.MPQ",
      "Data/orphan.MPQ.part",
      "Data/\xc3\x89t\xc3\xa9.MPQ",  // differs from the manifest only in non-ASCII letters
      "Interface/AddOns/Blizzard_Old/x.lua",
      "Interface/FrameXML/x.xml",
  };
  // Windows' file system ignores case in every script: there the two names are one file, the
  // client's own.
  if (kWindows) {
    // Index 3 is the name with the accented capital, so it has to keep that place in the list
    // above. It is copied before the erase, which would shift the later names onto its index.
    stay.push_back(moved[3]);
    moved.erase(moved.begin() + 3);
  }
  // The two contents tell afterwards whether a file stayed untouched or arrived unharmed at its
  // new place.
  for (const auto& p : stay) write_text(dir.path() / platform::utf8_path(p), "keep");
  for (const auto& p : moved) write_text(dir.path() / platform::utf8_path(p), "move");
  fs::create_directories(dir / "Data" / "empty");
  // Takes the very place that the new Data/old.MPQ is to move to. The later check for "move" there
  // shows that the earlier copy gives way to the new one.
  write_text(dir / "Removed files" / "Data" / "old.MPQ", "set aside by an earlier run");

  std::vector<FileEntry> manifest{named("Data/Common.MPQ"), named("Interface/AddOns/Blizzard_Kept/kept.lua"),
                                  named("Data/\xc3\xa9t\xc3\xa9.MPQ"), named("Data//Spaced.MPQ"), named("Data/./Other.MPQ")};
  auto result = clean_stray_files(dir.path(), manifest);
  ASSERT_TRUE(result) << result.error().detail;

  // Sorted on both sides, so the order in which the folders are walked does not matter.
  std::vector<std::string> got = *result;
  std::sort(got.begin(), got.end());
  std::vector<std::string> want = moved;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
  for (const auto& p : stay) EXPECT_EQ(read_text(dir.path() / platform::utf8_path(p)), "keep") << p;
  for (const auto& p : moved) {
    // symlink_status does not follow links, so even a dangling link left at the old place would
    // count as still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / platform::utf8_path(p)))) << p;
    EXPECT_EQ(read_text(dir / "Removed files" / platform::utf8_path(p)), "move") << p;
  }
  EXPECT_TRUE(fs::is_directory(dir / "Data" / "empty"));
  EXPECT_TRUE(fs::is_directory(dir / "Data" / "sub"));  // folders stay, even emptied
}

TEST(StrayFiles, LinksMoveAsLinksAndAreNotEntered) {
  TempDir dir, outside;
  write_text(outside / "precious.txt", "outside");
  fs::create_directories(dir / "Data");
  MAKE_LINK_OR_SKIP(outside.path(), dir / "Data" / "linked");
  MAKE_LINK_OR_SKIP(outside / "precious.txt", dir / "Data" / "file-link");
  auto result = clean_stray_files(dir.path(), {});
  ASSERT_TRUE(result);
  // The linked folder counts as one entry; had it been entered, precious.txt would have been
  // listed or moved instead.
  EXPECT_EQ(result->size(), 2u);
  EXPECT_TRUE(fs::is_symlink(dir / "Removed files" / "Data" / "linked"));
  EXPECT_TRUE(fs::is_symlink(dir / "Removed files" / "Data" / "file-link"));
  EXPECT_EQ(read_text(outside / "precious.txt"), "outside");
}

// With Data itself a link, moving its content would empty a folder that lies elsewhere. That is no
// error: the run succeeds with an empty list.
TEST(StrayFiles, LinkedDataFolderIsLeftAlone) {
  TempDir dir, outside;
  write_text(outside / "precious.txt", "outside");
  MAKE_LINK_OR_SKIP(outside.path(), dir / "Data");
  auto result = clean_stray_files(dir.path(), {});
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->empty());
  EXPECT_EQ(read_text(outside / "precious.txt"), "outside");
}

TEST(StrayFiles, LinkedAddOnsStayWhole) {
  TempDir dir, shared;
  write_text(shared / "MyAddon" / "MyAddon.lua", "shared");
  fs::create_directories(dir / "Interface");
  MAKE_LINK_OR_SKIP(shared.path(), dir / "Interface" / "AddOns");
  fs::create_directories(dir / "Data");
  // A link in Data is otherwise set aside like any stray, as tested above; this one stays because
  // of its name, the cache.
  MAKE_LINK_OR_SKIP(shared.path(), dir / "Data" / "Cache");
  auto result = clean_stray_files(dir.path(), {});
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->empty());
  EXPECT_TRUE(fs::is_symlink(dir / "Interface" / "AddOns"));
  EXPECT_EQ(read_text(dir / "Interface" / "AddOns" / "MyAddon" / "MyAddon.lua"), "shared");
}

// A link as "Removed files" or inside it would carry strays outside the install folder.
TEST(StrayFiles, LinkedRemovedFilesIsRefused) {
  for (std::string linked : {"Removed files", "Removed files/Data"}) {
    SCOPED_TRACE(linked);
    TempDir dir, outside;
    write_text(dir / "Data" / "stray.MPQ", "x");
    // For the nested case this makes "Removed files" a real folder, so that its Data alone is the
    // link. For the other case the parent is the install folder itself.
    fs::create_directories((dir / linked).parent_path());
    MAKE_LINK_OR_SKIP(outside.path(), dir / linked);
    auto result = clean_stray_files(dir.path(), {});
    ASSERT_FALSE(result);
    // The refusal has to come before the move: the stray is still in place and nothing has reached
    // the other folder.
    EXPECT_EQ(read_text(dir / "Data" / "stray.MPQ"), "x");
    EXPECT_TRUE(fs::is_empty(outside.path()));
  }
}

TEST(StrayFiles, MissingFoldersAreFineAndFailuresStopTheCleanup) {
  TempDir dir;
  // Neither Data nor Interface exists yet, which counts as nothing to do.
  EXPECT_TRUE(clean_stray_files(dir.path(), {})->empty());
  write_text(dir / "Data" / "stray.MPQ", "x");
  write_text(dir / "Removed files", "a file where the folder should be");
  EXPECT_FALSE(clean_stray_files(dir.path(), {}));
  EXPECT_EQ(read_text(dir / "Data" / "stray.MPQ"), "x");
  // Both leftovers go, so the last part can fail for its own reason only.
  std::filesystem::remove(dir / "Data" / "stray.MPQ");
  std::filesystem::remove(dir / "Removed files");

  write_text(dir / "Data" / "locked" / "x.MPQ", "x");
  // Moving a file out needs write access to the folder that holds it, so the move fails here.
  // Declared after `dir`, this object is destroyed first and gives the access back before the
  // temporary folder is cleared.
  ReadOnlyFolder locked(dir / "Data" / "locked");
  if (!locked.effective()) GTEST_SKIP() << "no way to make a folder read-only here";
  EXPECT_FALSE(clean_stray_files(dir.path(), {}));
  EXPECT_TRUE(fs::exists(dir / "Data" / "locked" / "x.MPQ"));
}

}  // namespace
}  // namespace launcher::install
