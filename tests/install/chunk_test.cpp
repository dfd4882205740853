// Content-defined chunking and the chunk list published beside a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "install/chunk_list.hpp"
#include "install/chunk_list_file.hpp"
#include "install/chunker.hpp"
#include "install/local_chunks.hpp"
#include "support/temp_dir.hpp"
#include "transfer_support.hpp"

namespace launcher::install {
namespace {

using namespace launcher::testing;

// A small average, so that files of a few hundred kilobytes already give many chunks.
const ChunkParams kSmall = ChunkParams::with_average(16 * 1024);

// The reference the other cutters are held to: cut_length sees all the remaining data at each
// step. Only sizes are returned, so a chunk's offset is the sum of those before it. Empty data
// gives no chunks.
std::vector<std::size_t> cut_whole(const std::string& data, const ChunkParams& params = kSmall) {
  std::vector<std::size_t> sizes;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  for (std::size_t at = 0; at < data.size();) {
    std::size_t n = cut_length(params, bytes + at, data.size() - at);
    sizes.push_back(n);
    at += n;
  }
  return sizes;
}

// Cuts the same data as it would arrive from reads of `piece` bytes, which must not be zero or the
// loop never advances.
std::vector<std::size_t> cut_streamed(const std::string& data, std::size_t piece) {
  std::vector<std::size_t> sizes;
  std::uint64_t expected_offset = 0;
  Chunker chunker(kSmall, [&](const unsigned char*, std::size_t size, std::uint64_t offset) {
    // Offsets count from the start of the stream, not of the pushed piece, and leave no gaps.
    EXPECT_EQ(offset, expected_offset);
    expected_offset += size;
    sizes.push_back(size);
  });
  for (std::size_t at = 0; at < data.size(); at += piece) chunker.push(data.data() + at, std::min(piece, data.size() - at));
  // The end of the data is no cut point the chunker can see for itself, so the last chunk needs
  // this call.
  chunker.finish();
  return sizes;
}

// Chunks by content and not by place, so a chunk that has merely moved is still found.
std::set<std::string> chunk_texts(const std::string& data) {
  std::set<std::string> out;
  std::size_t at = 0;
  for (auto n : cut_whole(data)) {
    out.insert(data.substr(at, n));
    at += n;
  }
  return out;
}

TEST(Chunker, SameChunksWhateverTheReadSizesAndWithinBounds) {
  const std::string data = pattern(3'000'000, 7);
  auto whole = cut_whole(data);
  // Pieces of 4,093 bytes make an average chunk span several pushes, while the larger ones hold
  // several chunks each; the last size pushes everything at once.
  for (std::size_t piece : {std::size_t{1} << 20, std::size_t{4093}, std::size_t{65'537}, std::size_t{3'000'000}}) {
    EXPECT_EQ(cut_streamed(data, piece), whole) << "pieces of " << piece;
  }
  EXPECT_EQ(cut_streamed(data.substr(0, 9'999), 1), cut_whole(data.substr(0, 9'999)));
  std::size_t total = 0;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    EXPECT_LE(whole[i], kSmall.max_size);
    // The last chunk is whatever data is left, so it may be shorter than the minimum.
    if (i + 1 < whole.size()) {
      EXPECT_GE(whole[i], kSmall.min_size);
    }
    total += whole[i];
  }
  EXPECT_EQ(total, data.size());
  // Near the average: neither cut at every minimum nor stretched to every maximum.
  double mean = static_cast<double>(data.size()) / static_cast<double>(whole.size());
  // With an average of 16,384 the mean must lie between about 9,830 and 26,214 bytes, which is 115
  // to 305 chunks for this data.
  EXPECT_GT(mean, 0.6 * kSmall.avg_size);
  EXPECT_LT(mean, 1.6 * kSmall.avg_size);
}

TEST(Chunker, FindsShiftedAndEditedContent) {
  const std::string old = pattern(2'000'000, 3);
  std::string next = old;
  next.insert(300'000, pattern(5'000, 9));                  // an insertion early on
  // Offsets refer to the text as changed so far: after the insertion, byte 1,200,000 here was byte
  // 1,195,000 of the old text.
  next.replace(1'200'000, 20'000, pattern(20'000, 11));     // an edit in place
  next.erase(1'700'000, 3'000);                             // a deletion
  auto before = chunk_texts(old);
  auto after = cut_whole(next);
  // new_bytes adds up the chunks the old text does not have. Its limit is 28,000 changed bytes
  // plus twelve average chunks, 224,608 of the 2,002,000 bytes.
  std::size_t at = 0, new_bytes = 0;
  for (auto n : after) {
    if (!before.contains(next.substr(at, n))) new_bytes += n;
    at += n;
  }
  // Each change costs the chunks it touches and about one more, never the rest of the file.
  EXPECT_LT(new_bytes, 28'000 + 3 * 4 * kSmall.avg_size);
}

// A large file is cut in segments on several threads, and first sampled: the chunks found
// must be exactly those that one pass over the whole file finds.
TEST(Chunker, FindsTheSameChunksInALargeFileAsOnePass) {
  TempDir dir;
  const std::string old = pattern(16 << 20, 12);
  std::string next = old;
  // The last two edits start just before the 8 MiB and 12 MiB marks and run across them.
  for (std::size_t at : {std::size_t{100'000}, std::size_t{4'200'000}, std::size_t{8'388'600}, std::size_t{12'582'900}}) {
    next.replace(at, 2'000, pattern(2'000, static_cast<unsigned>(at)));
  }
  // Done after the edits, so their offsets hold as written. From here on, equal content lies 777
  // bytes further on than in the old file.
  next.insert(6'000'000, pattern(777, 13));
  write_text(dir / "old.bin", old);
  write_text(dir / "next.bin", next);
  const ChunkList list = *chunk_list_of(dir / "next.bin", kSmall);
  std::map<std::string, std::uint64_t> reference;
  std::size_t at = 0;
  for (auto n : cut_whole(old)) {
    // emplace keeps the first entry, so a chunk that occurs twice is expected at its earliest
    // offset.
    reference.emplace(old.substr(at, n), at);
    at += n;
  }
  const std::atomic<bool> never{false};
  auto local = find_local_chunks(dir / "old.bin", list, never);
  ASSERT_TRUE(local);
  // One answer for each listed chunk, in list order; the loop below indexes both by the same i.
  ASSERT_EQ(local->size(), list.chunks.size());
  std::size_t found = 0;
  at = 0;
  for (std::size_t i = 0; i < list.chunks.size(); ++i) {
    auto it = reference.find(next.substr(at, list.chunks[i].size));
    std::optional<std::uint64_t> expected;
    // Stays nullopt when one pass over the old file cuts no such chunk, and the search must then
    // report nothing either.
    if (it != reference.end()) expected = it->second;
    EXPECT_EQ((*local)[i], expected) << "chunk " << i << " at " << at;
    found += expected.has_value();
    at += list.chunks[i].size;
  }
  // Without this, a search and a reference that both found nothing would agree and pass.
  EXPECT_GT(found, list.chunks.size() * 9 / 10);

  write_text(dir / "other.bin", pattern(16 << 20, 14));
  auto none = find_local_chunks(dir / "other.bin", list, never);
  ASSERT_TRUE(none);
  EXPECT_EQ(std::count(none->begin(), none->end(), std::nullopt), static_cast<std::ptrdiff_t>(list.chunks.size()));
}

TEST(ChunkList, RoundTripsThroughTheFileFormat) {
  TempDir dir;
  const std::string data = pattern(700'000, 5);
  write_text(dir / "a.bin", data);
  auto list = chunk_list_of(dir / "a.bin", kSmall);
  ASSERT_TRUE(list) << list.error();
  EXPECT_EQ(list->size, data.size());
  EXPECT_EQ(digest_hex(list->sha256), sha256_of(data));
  ASSERT_EQ(list->chunks.size(), cut_whole(data).size());
  EXPECT_EQ(digest_hex(list->chunks[0].sha256), sha256_of(data.substr(0, list->chunks[0].size)));
  std::string bytes = encode_chunk_list(*list);
  // Records have a fixed size, so the count alone gives the length of the list.
  EXPECT_EQ(bytes.size(), kChunkListHeader + list->chunks.size() * kChunkListRecord);
  // The limit follows from the file's size alone, so it can be known before the list is read.
  EXPECT_LE(bytes.size(), max_list_bytes(data.size()));
  auto back = decode_chunk_list(bytes, entry_for("a.bin", data));
  ASSERT_TRUE(back) << back.error();
  // Comparing the encoded bytes covers everything the format stores.
  EXPECT_EQ(encode_chunk_list(*back), bytes);

  // An empty file has a valid list with no chunks, and decoding must accept it.
  write_text(dir / "empty.bin", "");
  auto empty = chunk_list_of(dir / "empty.bin", kSmall);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->chunks.empty());
  EXPECT_TRUE(decode_chunk_list(encode_chunk_list(*empty), entry_for("empty.bin", "")));
}

// A list comes from outside: every rule it breaks makes it unusable, and says which.
TEST(ChunkList, RefusesListsThatBreakARule) {
  TempDir dir;
  const std::string data = pattern(300'000, 6);
  write_text(dir / "a.bin", data);
  const ChunkList good = *chunk_list_of(dir / "a.bin", kSmall);
  const FileEntry entry = entry_for("a.bin", data);
  // Changes a copy of the good list and encodes it again, so the broken rule reaches the decoder
  // in a well-formed encoding.
  auto with = [&](auto change) {
    ChunkList list = good;
    change(list);
    return encode_chunk_list(list);
  };
  std::string bytes = encode_chunk_list(good);
  // Overwrites four bytes of a copy, lowest byte first: 75 becomes 4B 00 00 00. The caller's text
  // stays as it was.
  auto set32 = [](std::string text, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) text[at + i] = static_cast<char>(v >> (8 * i));
    return text;
  };
  struct Case {
    const char* name;
    std::string bytes;
    FileEntry entry;
    std::string message;
  };
  // Same size but another digest, while `longer` has the right digest and one byte more, so the
  // two refusals are told apart.
  FileEntry other = entry;
  other.sha256 = sha256_of("other");
  FileEntry longer = entry;
  longer.size += 1;
  // The messages also fix the order of the checks. A count of 300,000 / 4096 + 2 = 75 no longer
  // fits the list's length either, yet "too many chunks" must be the answer.
  const std::vector<Case> cases{
      {"not a list", "hello", entry, "not a chunk list"},
      {"another version", set32(bytes, 8, 2), entry, "chunk list version 2"},
      {"truncated", bytes.substr(0, bytes.size() - 1), entry, "the list's length does not match its count"},
      {"count past the file", set32(bytes, 64, 300'000 / 4096 + 2), entry, "too many chunks"},
      {"count past any file", set32(bytes, 64, (1u << 20) + 1), entry, "too many chunks"},
      {"for other content", bytes, other, "the list is for other content"},
      {"for another size", bytes, longer, "the list is for a file of another size"},
      {"odd average", with([](ChunkList& l) { l.params.avg_size += 1; }), entry, "unusable chunking parameters"},
      {"sizes short of the file", with([](ChunkList& l) { l.chunks.pop_back(); }), entry,
       "the chunk sizes do not add up to the file's size"},
      {"a chunk past the maximum", with([](ChunkList& l) {
         // The total is now wrong by max_size as well, but the chunk's own size must be what is
         // reported.
         l.chunks[0].size += l.chunks[1].size + l.params.max_size;
         l.chunks.erase(l.chunks.begin() + 1);
       }), entry, "chunk 0 has an impossible size"},
      {"a chunk below the minimum", with([](ChunkList& l) {
         // Moves bytes from chunk 0 to chunk 1, so the total still matches the file. This must
         // come before chunk 0 is set to 10, as it reads the old size.
         l.chunks[1].size += l.chunks[0].size - 10;
         l.chunks[0].size = 10;
       }), entry, "chunk 0 has an impossible size"},
  };
  for (const auto& c : cases) {
    auto list = decode_chunk_list(c.bytes, c.entry);
    // Stops the test at a list that was accepted, as there would be no error to read below.
    ASSERT_FALSE(list) << c.name;
    EXPECT_EQ(list.error().detail, c.message) << c.name;
  }
}

}  // namespace
}  // namespace launcher::install
