// An outdated file updated from the chunks it shares with the new version, over real HTTP.
#include <gtest/gtest.h>

#include <thread>

#include "install/chunk_list.hpp"
#include "install/chunk_list_file.hpp"
#include "install/local_chunks.hpp"
#include "install/transfer.hpp"
#include "file_server.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"
#include "transfer_support.hpp"

namespace launcher::install {
namespace {

namespace fs = std::filesystem;
using namespace launcher::testing;

const ChunkParams kUpdateParams = ChunkParams::with_average(16 * 1024);
const std::string kPath = "Data/a.MPQ";

// Several of the stream's blocks, changed in a few places as a patch day changes an archive.
std::string next_version(std::string data) {
  data.replace(1'500'000, 40'000, pattern(40'000, 21));
  data.insert(2'600'000, pattern(70'000, 22));
  data.replace(3'900'000, 5, "patch");
  return data;
}

class ChunkUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    write_text(at(kPath), old_content);
    server.put(kPath, content);
    list_bytes = encode_chunk_list(list_of(content));
    server.put(kPath + ".chunks", list_bytes);
    // Where the new version's chunks lie in the old file, as the transfer will find them.
    write_text(dir / "old.bin", old_content);
    local = find_local_chunks(dir / "old.bin", list, never).value();
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < local.size(); ++i) {
      if (!local[i]) {
        missing_bytes += list.chunks[i].size;
        ++missing_chunks;
        if (!first_missing) first_missing = offset;
        if (i == 0 || local[i - 1]) ++spans;
      }
      offset += list.chunks[i].size;
    }
  }

  ChunkList list_of(const std::string& data) {
    write_text(dir / "list-source.bin", data);
    list = chunk_list_of(dir / "list-source.bin", kUpdateParams).value();
    return list;
  }

  Result<void> fetch(const FileEntry& which) {
    auto http = HttpClient::create({}, cancel).value();
    FetchContext ctx{*http, limiter, *cancel, [this](std::uint64_t p) {
                       progress.push_back(p);
                       ++progress_reports;
                     }};
    return fetch_file(ctx, dir.path(), server.base_url(), which);
  }
  Result<void> fetch() { return fetch(entry); }

  fs::path at(const std::string& rel) const { return dir.path() / rel; }

  TempDir dir;
  FileServer server;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  const std::atomic<bool> never{false};
  // A cap far above loopback's pace: it holds nothing back, but counts what was fetched.
  RateLimiter limiter{1u << 20};
  std::vector<std::uint64_t> progress;
  std::atomic<int> progress_reports{0};
  const std::string old_content = pattern(4 * kHashBlock + 3'333, 1);
  const std::string content = next_version(old_content);
  const FileEntry entry = entry_for(kPath, content);
  ChunkList list;
  std::string list_bytes;
  std::vector<std::optional<std::uint64_t>> local;
  std::uint64_t missing_bytes = 0, missing_chunks = 0, spans = 0;
  std::optional<std::uint64_t> first_missing;
};

TEST_F(ChunkUpdate, CopiesKnownChunksAndFetchesTheRestInJoinedSpans) {
  ASSERT_GT(missing_chunks, spans) << "the changes must leave adjacent missing chunks";
  ASSERT_TRUE(fetch());
  EXPECT_EQ(read_text(at(kPath)), content);
  EXPECT_FALSE(fs::exists(at(kPath + ".part")));
  auto ranges = server.ranges(kPath);
  ASSERT_EQ(ranges.size(), spans);
  for (const auto& range : ranges) EXPECT_FALSE(range.ends_with("-")) << range;
  EXPECT_EQ(server.sent(kPath), missing_bytes);
  EXPECT_LT(missing_bytes, content.size() / 8);
  // The cap sees the fetched bytes only; progress counts the copied ones too, up to the end.
  EXPECT_EQ(limiter.sent, missing_bytes);
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), content.size());
  EXPECT_EQ(server.requests().front(), kPath + ".chunks");
}

// Whatever is wrong with the list or the server, the file ends right, and a wrong list costs
// at most one chunk more than a whole download.
TEST_F(ChunkUpdate, EveryFaultFallsBackToTheRightFile) {
  auto other_list = [&](auto change) {
    ChunkList copy = list;
    change(copy);
    return encode_chunk_list(copy);
  };
  std::string too_many = list_bytes;
  too_many[64] = too_many[65] = too_many[66] = static_cast<char>(0xFF);
  const std::string resumed = "bytes=" + std::to_string(first_missing.value_or(0)) + "-";
  struct Case {
    const char* name;
    std::optional<std::string> list;  // none: no list published
    Serve serve;
    std::string last_range;           // of the file itself
  };
  const std::vector<Case> cases{
      {"no list", std::nullopt, Serve::Normal, ""},
      {"not a list", std::string("<html>not here</html>"), Serve::Normal, ""},
      {"wrong sizes", other_list([](ChunkList& l) { l.chunks[0].size -= 1; l.chunks[1].size += 1; }), Serve::Normal, ""},
      {"wrong digest", other_list([](ChunkList& l) { l.sha256[0] ^= 1; }), Serve::Normal, ""},
      {"too many chunks", too_many, Serve::Normal, ""},
      {"server ignores Range", list_bytes, Serve::IgnoreRange, resumed},
      {"server sends another range", list_bytes, Serve::OtherRange, resumed},
      {"server sends other bytes", list_bytes, Serve::OtherBytes, resumed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(at(kPath), old_content);
    server.put(kPath, content, c.serve);
    if (c.list) server.put(kPath + ".chunks", *c.list);
    else server.put(kPath + ".chunks", "", Serve::NotFound);
    limiter.sent = 0;
    ASSERT_TRUE(fetch());
    EXPECT_EQ(read_text(at(kPath)), content);
    ASSERT_FALSE(server.ranges(kPath).empty());
    EXPECT_EQ(server.ranges(kPath).back(), c.last_range);
    EXPECT_LE(limiter.sent, content.size() + kUpdateParams.max_size);
  }
}

TEST_F(ChunkUpdate, CancelKeepsAVerifiedPrefixThatTheNextRunResumes) {
  std::jthread canceller([this] {
    wait_until([this] { return progress_reports.load() > 0; });
    cancel->store(true);
  });
  auto first = fetch();
  canceller.join();
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().code, Code::Cancelled);
  EXPECT_EQ(read_text(at(kPath)), old_content);
  std::string partial = read_text(at(kPath + ".part"));
  EXPECT_EQ(partial, content.substr(0, partial.size()));

  cancel->store(false);
  ASSERT_TRUE(fetch());
  EXPECT_EQ(read_text(at(kPath)), content);
  // A partial file is resumed as any other: no list, one open range from its end.
  EXPECT_EQ(server.requests().back(), kPath);
  EXPECT_EQ(server.ranges(kPath).back(), partial.empty() ? "" : "bytes=" + std::to_string(partial.size()) + "-");
}

// Nothing in common with the file on disk: the list is read, then one plain download.
TEST_F(ChunkUpdate, NothingInCommonIsOneWholeDownload) {
  write_text(at(kPath), pattern(old_content.size(), 99));
  ASSERT_TRUE(fetch());
  EXPECT_EQ(read_text(at(kPath)), content);
  EXPECT_EQ(server.ranges(kPath), std::vector<std::string>{""});
}

// A file with its own address finds its list beside it, the address's query kept.
TEST_F(ChunkUpdate, AnEntrysOwnUrlHasItsListBesideIt) {
  FileEntry own = entry;
  own.url = server.base_url() + kPath + "?v=2";
  ASSERT_TRUE(fetch(own));
  EXPECT_EQ(read_text(at(kPath)), content);
  EXPECT_EQ(server.requests().front(), kPath + ".chunks");
  EXPECT_EQ(server.sent(kPath), missing_bytes);
}

// A fresh install has no file to reuse and asks for no list.
TEST_F(ChunkUpdate, NoListIsAskedForWithoutAFileOnDisk) {
  fs::remove(at(kPath));
  ASSERT_TRUE(fetch());
  EXPECT_EQ(read_text(at(kPath)), content);
  EXPECT_EQ(server.requests(), std::vector<std::string>{kPath});
}

}  // namespace
}  // namespace launcher::install
