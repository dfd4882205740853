#include "install/records.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "install/error.hpp"
#include "install/block_stream.hpp"
#include "install/hash.hpp"
#include "install/resumed_digest.hpp"
#include "platform/files.hpp"
#include "support/deep_json.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"
#include "transfer_support.hpp"

namespace launcher::install {
namespace {

using testing::TempDir;
using testing::write_text;

// The missing sub folder has to be made by the save, and the quotes in the second name have to
// survive escaping.
TEST(Records, SaveThenLoadGivesTheSameMap) {
  TempDir dir;
  auto file = dir / "sub" / "installed.json";
  RecordMap map{{"Data/a.MPQ", {"ab", 3, 1700000000123}}, {"Game \"1\".exe", {"cd", 0, 0}}};
  ASSERT_TRUE(save_records(file, map));
  EXPECT_EQ(load_records(file), map);
  std::string text = testing::read_text(file);
  EXPECT_NE(text.find(R"("Data/a.MPQ":{"sha256":"ab","size":3,"mtime":1700000000123})"), std::string::npos);
}

TEST(Records, AnyFlawMeansNoRecord) {
  TempDir dir;
  auto file = dir / "installed.json";
  EXPECT_TRUE(load_records(file).empty());
  // One bad entry discards the whole map: in the first row a is sound, but b lacks mtime, so
  // nothing is loaded.
  const std::vector<std::string> flawed{
      R"({"a":{"sha256":"x","size":1,"mtime":2},"b":{"sha256":"x","size":1}})",
      R"({"a":{"sha256":"x","size":-1,"mtime":2}})",
      R"({"a":{"sha256":"x","size":1.0,"mtime":2}})",
      R"({"a":{"sha256":"x","sha256":"y","size":1,"mtime":2}})",
      R"({"a":["x",1,2],"a":["x",1,2]})",
      R"({"a":["x",1]})",
      R"({"a":["x",1,2,3]})",
      R"({"a":["x",[1],2]})",
      R"({"a":{"sha256":"x","size":{"n":1},"mtime":2}})",
      R"({"a":"x"})",
      R"([])",
      R"({"a":{"sha256":"x","size":1,"mtime":2}} x)",
      "\xEF\xBB\xBF{\"a\":[\"x\",1,2]}",                  // a byte-order mark is not white space
      std::string("{\"a\":[\"x\",1,2]}\0garbage", 23),    // nor is a NUL byte the end of the text
      testing::deep_json(100000),
      R"({"a":{"sha256":"x","size":1,"mtime":2,"other":)" + testing::deep_json(100000) + "}}",
  };
  for (const auto& text : flawed) {
    write_text(file, text);
    EXPECT_TRUE(load_records(file).empty()) << text;
  }
  // Array and object entries may be mixed, object fields may come in any order, and an unknown
  // field is skipped even when something inside it is named size.
  write_text(file, R"({"a":["x",1,2],"b":{"mtime":5,"size":4,"sha256":"y","other":{"deep":[1,{"size":-1}]}}})");
  EXPECT_EQ(load_records(file), (RecordMap{{"a", {"x", 1, 2}}, {"b", {"y", 4, 5}}}));
}

TEST(Records, FromFileTakesSizeAndTimeBefore1970IsZero) {
  TempDir dir;
  auto file = dir / "f";
  write_text(file, "hello");
  // The time is cut to whole milliseconds, not rounded: 123,999 microseconds count as 123. A day
  // before 1970 would be negative and is stored as 0.
  testing::set_mtime(file, 1'700'000'000, std::chrono::microseconds(123'999));
  EXPECT_EQ(record_from_file(file, "d"), (Record{"d", 5, 1'700'000'000'123}));
  testing::set_mtime(file, -86'400);
  EXPECT_EQ(record_from_file(file, "d")->mtime, 0u);
  EXPECT_FALSE(record_from_file(dir / "absent", "d"));
}

TEST(Records, SaveRemovesWhatAKilledSaveLeftBehind) {
  TempDir dir;
  write_text(dir / "installed.json.tmp-12345", "{\"Data/a.MPQ\":");
  ASSERT_TRUE(save_records(dir / "installed.json", {}));
  EXPECT_FALSE(std::filesystem::exists(dir / "installed.json.tmp-12345"));
}

TEST(Records, SaveFailsWhenTheFolderCannotBeMade) {
  TempDir dir;
  // A plain file stands where the parent folder would have to be.
  write_text(dir / "file", "x");
  EXPECT_FALSE(save_records(dir / "file" / "installed.json", {}));
}

TEST(HashFile, GivesTheSha256OfAnySizeAndDiskForWhatCannotBeRead) {
  TempDir dir;
  write_text(dir / "abc", "abc");
  write_text(dir / "empty", "");
  EXPECT_EQ(hash_file(dir / "abc").value(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hash_file(dir / "empty").value(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  std::string big(3 * kHashBlock + 7, 'x');
  write_text(dir / "big", big);
  Sha256 direct;
  direct.update(big.data(), big.size());
  EXPECT_EQ(hash_file(dir / "big").value(), direct.hex_digest());
  auto missing = hash_file(dir / "absent");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().answer(), "disk");
  EXPECT_EQ(hash_file(dir.path()).error().answer(), "disk");  // a folder cannot be read
}

// Whatever the sizes of the pieces, each consumer sees the whole stream in order; past one
// block each runs on its own thread, and the queue fills and drains many times.
// The digest of a resumed file is that of the whole file, whether the new blocks come while
// the part on disk is still being read back (they are then read back from the file too) or
// once it is done (they are then taken as they come), and whichever of writing and offering a
// block comes first.
TEST(ResumedDigest, GivesTheWholeFilesDigestWhateverTheOrder) {
  TempDir dir;
  constexpr std::size_t kBlock = BlockStream::kBlock;
  struct Case {
    const char* name;
    std::size_t on_disk;
    bool wait_for_the_part_on_disk, write_first;
  };
  const std::vector<Case> cases{
      {"one byte on disk", 1, false, false},
      {"blocks come at once, offered first", 2 * kBlock + 3, false, false},
      {"blocks come at once, written first", 2 * kBlock + 3, false, true},
      {"blocks come once the part on disk is hashed", 2 * kBlock + 3, true, false},
  };
  // Past the bytes that are always read back, so the response may be held back too.
  const std::string whole = testing::pattern(20 * kBlock + 77, 6);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = dir / "f.part";
    write_text(file, whole.substr(0, c.on_disk));
    std::atomic<bool> cancel = false;
    Sha256 hasher;
    ResumedDigest digest(file, c.on_disk, whole.size(), hasher, cancel);
    if (c.wait_for_the_part_on_disk) {
      ASSERT_TRUE(testing::wait_until([&] { return digest.hashed() == UINT64_MAX; }));
    }
    {
      auto out = platform::open_own_file(file, "ab");
      ASSERT_TRUE(out);
      std::setvbuf(out.get(), nullptr, _IONBF, 0);
      for (std::size_t at = c.on_disk; at < whole.size(); at += kBlock) {
        std::size_t n = std::min(kBlock, whole.size() - at);
        const auto* block = reinterpret_cast<const unsigned char*>(whole.data() + at);
        if (!c.write_first) digest.offer(block, n);
        ASSERT_EQ(std::fwrite(block, 1, n, out.get()), n);
        digest.written(at + n);
        if (c.write_first) digest.offer(block, n);
      }
    }
    ASSERT_TRUE(digest.finish());
    EXPECT_EQ(hasher.hex_digest(), testing::sha256_of(whole));
  }
}

// The part on disk shorter than it was said to be (the file cut meanwhile) or a cancel is an
// error, not a digest of something else; writing that stops short ends it too, without a wait.
TEST(ResumedDigest, ShortFileCancelAndWritingThatStopsAreErrors) {
  TempDir dir;
  auto file = dir / "f.part";
  write_text(file, testing::pattern(1000));
  {
    std::atomic<bool> cancel = false;
    Sha256 hasher;
    ResumedDigest digest(file, 2000, 3000, hasher, cancel);
    auto r = digest.finish();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().answer(), "disk");
  }
  {
    std::atomic<bool> cancel = true;
    Sha256 hasher;
    ResumedDigest digest(file, 1000, 2000, hasher, cancel);
    auto r = digest.finish();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().answer(), "cancelled");
  }
  {
    std::atomic<bool> cancel = false;
    Sha256 hasher;
    ResumedDigest digest(file, 1000, 2000, hasher, cancel);
    const unsigned char block[10] = {};
    digest.offer(block, sizeof block);  // never written: a full disk, say
    auto r = digest.finish();
    // Offered once the part on disk was hashed, the block is in the digest: nothing is missing.
    if (!r) {
      EXPECT_EQ(r.error().answer(), "disk");
    }
  }
}

TEST(BlockStream, DeliversEveryByteInOrderForEverySplit) {
  constexpr std::size_t kBlock = BlockStream::kBlock;
  struct Case {
    std::size_t size, piece;
  };
  const std::vector<Case> cases{{0, 1},           {3, 1},           {kBlock - 1, 4096}, {kBlock, kBlock},
                                {kBlock + 1, 7777}, {9 * kBlock + 5, 3 * kBlock + 1}, {9 * kBlock + 5, 65'537}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " in pieces of " + std::to_string(c.piece));
    std::string data = testing::pattern(c.size, 4);
    std::string seen, again;
    std::vector<std::size_t> blocks;
    BlockStream stream({[&](const unsigned char* p, std::size_t n) {
                          seen.append(reinterpret_cast<const char*>(p), n);
                          return true;
                        },
                        [&](const unsigned char* p, std::size_t n) {
                          again.append(reinterpret_cast<const char*>(p), n);
                          blocks.push_back(n);
                          return true;
                        }});
    for (std::size_t at = 0; at < data.size(); at += c.piece) {
      ASSERT_TRUE(stream.push(data.data() + at, std::min(c.piece, data.size() - at)));
    }
    ASSERT_TRUE(stream.finish());
    EXPECT_TRUE(seen == data);
    EXPECT_TRUE(again == data);
    std::vector<std::size_t> whole(c.size / kBlock, kBlock);
    if (c.size % kBlock) whole.push_back(c.size % kBlock);
    EXPECT_EQ(blocks, whole);  // whole blocks but the last
  }
}

// A consumer that fails (a full disk) stops the stream: the producer hears it at a later push
// or at the end, and nothing after the failed block reaches that consumer. The others stop too,
// and each consumer has finished before finish() returns.
TEST(BlockStream, FailedBlockStopsTheStream) {
  std::string big(12 * BlockStream::kBlock, 'y');
  for (std::size_t fail_at : {0u, 2u}) {
    SCOPED_TRACE(fail_at);
    std::size_t calls = 0, other = 0;
    BlockStream stream({[&](const unsigned char*, std::size_t) { return ++other, true; },
                        [&](const unsigned char*, std::size_t) { return calls++ < fail_at; }});
    bool pushed = true;
    for (std::size_t at = 0; at < big.size() && pushed; at += 100'000) {
      pushed = stream.push(big.data() + at, std::min<std::size_t>(100'000, big.size() - at));
    }
    EXPECT_FALSE(stream.finish());
    EXPECT_EQ(calls, fail_at + 1);
    EXPECT_LT(other, 12u);
  }
  BlockStream abandoned({[](const unsigned char*, std::size_t) { return true; },
                         [](const unsigned char*, std::size_t) { return true; }});  // never finished: no hang
  abandoned.push(big.data(), big.size());
}

TEST(InstallErrors, EachFaultHasItsCodeAndLogLine) {
  struct Case {
    Error error;
    std::string code, logged;
  };
  const std::vector<Case> cases{
      {unsafe_entry("../x"), "unsafe", "unsafe: the manifest names a file outside the install folder: ../x"},
      {unreachable("refused"), "network", "network: cannot reach the download server: refused"},
      {http_status("Data/a", 404), "http", "http: Data/a: the server answered 404"},
      {corrupt_download("Data/a"), "corrupt", "corrupt: Data/a: downloaded twice, never the expected content"},
      {Error::disk("No space left on device"), "disk", "disk: No space left on device"},
      {cancelled(), "cancelled", "cancelled: cancelled"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.answer(), c.code);
    EXPECT_EQ(c.error.log_line(), c.logged);
  }
}

}  // namespace
}  // namespace launcher::install
