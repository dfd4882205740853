#include "install/local_chunks.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "install/hash.hpp"
#include "platform/files.hpp"

namespace launcher::install {
namespace detail {

struct DigestHash {
  std::size_t operator()(const Digest& d) const {
    std::size_t h;
    std::memcpy(&h, d.data(), sizeof h);
    return h;
  }
};

}  // namespace detail
namespace {

namespace fs = std::filesystem;

// Cutting is the costly part and a cut depends only on where its chunk began, so a large file
// is cut in segments on a few threads at once, and the segments joined where their cuts meet.
constexpr unsigned kMaxThreads = 4;
constexpr std::uint64_t kMinSegmentChunks = 64;  // of the largest size
// Before cutting a large file whole, a few windows spread over it are cut: when none of their
// chunks is wanted, the file very likely has nothing to give and the plain download starts at
// once. Each window is a few chunks long, enough for its cuts to meet the file's own.
constexpr int kSamples = 8;
constexpr std::uint64_t kSampleChunks = 4;

struct Cut {
  std::uint64_t offset = 0;
  std::uint32_t size = 0;
  std::optional<Digest> digest;  // only for sizes that some wanted chunk has
};

struct Scan {
  std::vector<Cut> cuts;
  std::uint64_t next = 0;  // where the chunk after the last one begins
  std::optional<Error> error;
};

class Finder {
 public:
  Finder(const fs::path& file, const ChunkList& list, const std::atomic<bool>& cancel)
      : file_(file), list_(list), cancel_(cancel) {
    for (const auto& chunk : list.chunks) {
      sizes_.insert(chunk.size);
      wanted_.emplace(chunk.sha256, std::nullopt);
    }
  }

  Result<std::vector<std::optional<std::uint64_t>>> run(std::uint64_t size) {
    threads_ = std::max(1u, std::min(kMaxThreads, std::thread::hardware_concurrency()));
    std::uint64_t window = kSampleChunks * list_.params.max_size;
    if (size > 4 * kSamples * window) {
      std::vector<std::uint64_t> starts;
      for (int i = 0; i < kSamples; ++i) starts.push_back(size / kSamples * static_cast<std::uint64_t>(i));
      auto samples = in_parallel(starts, [&](std::uint64_t from) {
        return scan(from, [&, end = from + window](std::uint64_t at) { return at >= end; });
      });
      if (!samples) return std::unexpected(samples.error());
      if (!record(*samples)) return std::vector<std::optional<std::uint64_t>>(list_.chunks.size());
    }
    auto whole = cut_whole(size);
    if (!whole) return std::unexpected(whole.error());
    record(*whole);
    std::vector<std::optional<std::uint64_t>> out;
    out.reserve(list_.chunks.size());
    for (const auto& chunk : list_.chunks) out.push_back(wanted_[chunk.sha256]);
    return out;
  }

 private:
  // Cuts from `from`, a chunk's start, until `stop` holds for the start of the next chunk.
  template <class Stop>
  Scan scan(std::uint64_t from, Stop stop) {
    Scan out;
    out.next = from;
    std::ifstream in(file_, std::ios::binary);
    if (!in || !in.seekg(static_cast<std::streamoff>(from))) {
      out.error = Error::disk("the outdated file could not be read");
      return out;
    }
    Sha256 hasher;
    bool done = stop(from);
    Chunker chunker(list_.params, [&](const unsigned char* data, std::size_t size, std::uint64_t offset) {
      if (done) return;
      Cut cut{from + offset, static_cast<std::uint32_t>(size), std::nullopt};
      if (sizes_.contains(cut.size)) {
        hasher.update(data, size);
        cut.digest = hasher.finish();
        hasher.reset();
      }
      out.cuts.push_back(cut);
      out.next = cut.offset + size;
      done = stop(out.next);
    });
    std::vector<char> block(kHashBlock);
    while (!done) {
      if (cancel_.load()) {
        out.error = cancelled();
        return out;
      }
      in.read(block.data(), static_cast<std::streamsize>(block.size()));
      auto n = static_cast<std::size_t>(in.gcount());
      if (n == 0) {
        if (in.bad()) out.error = Error::disk("the outdated file could not be read");
        break;
      }
      chunker.push(block.data(), n);
    }
    if (!done) chunker.finish();
    return out;
  }

  // Each segment is cut from its own start; where that start is not one of the file's cuts,
  // the cuts carried over from the segment before are followed until they meet the segment's.
  Result<Scan> cut_whole(std::uint64_t size) {
    std::uint64_t segment = kMinSegmentChunks * list_.params.max_size;
    unsigned parts = static_cast<unsigned>(std::clamp<std::uint64_t>(size / segment, 1, threads_));
    std::vector<std::uint64_t> starts;
    for (unsigned i = 0; i < parts; ++i) starts.push_back(size / parts * i);
    auto segments = in_parallel(starts, [&](std::uint64_t from) {
      auto end = std::upper_bound(starts.begin(), starts.end(), from);
      std::uint64_t until = end == starts.end() ? UINT64_MAX : *end;
      return scan(from, [until](std::uint64_t at) { return at >= until; });
    });
    if (!segments) return std::unexpected(segments.error());
    Scan joined = std::move((*segments)[0]);
    for (unsigned i = 1; i < parts; ++i) {
      Scan& segment = (*segments)[i];
      auto meets = [&](std::uint64_t at) {
        return std::binary_search(segment.cuts.begin(), segment.cuts.end(), at,
                                  [](const auto& a, const auto& b) { return offset_of(a) < offset_of(b); });
      };
      std::uint64_t limit = i + 1 < parts ? starts[i + 1] : UINT64_MAX;
      if (!meets(joined.next)) {
        Scan bridge = scan(joined.next, [&](std::uint64_t at) { return at >= limit || meets(at); });
        if (bridge.error) return std::unexpected(*bridge.error);
        joined.cuts.insert(joined.cuts.end(), bridge.cuts.begin(), bridge.cuts.end());
        joined.next = bridge.next;
      }
      auto from = std::lower_bound(segment.cuts.begin(), segment.cuts.end(), joined.next,
                                   [](const Cut& cut, std::uint64_t at) { return cut.offset < at; });
      if (from != segment.cuts.end() && from->offset == joined.next) {
        joined.cuts.insert(joined.cuts.end(), from, segment.cuts.end());
        joined.next = segment.next;
      }
    }
    return joined;
  }

  static std::uint64_t offset_of(const Cut& cut) { return cut.offset; }
  static std::uint64_t offset_of(std::uint64_t at) { return at; }

  template <class Work>
  Result<std::vector<Scan>> in_parallel(const std::vector<std::uint64_t>& starts, Work work) {
    std::vector<Scan> out(starts.size());
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
      for (std::size_t i; (i = next++) < starts.size();) out[i] = work(starts[i]);
    };
    std::vector<std::jthread> pool;
    for (unsigned t = 1; t < std::min<std::size_t>(threads_, starts.size()); ++t) pool.emplace_back(worker);
    worker();
    pool.clear();
    for (auto& scan : out) {
      if (scan.error) return std::unexpected(*scan.error);
    }
    return out;
  }

  // Notes where wanted chunks lie; true when any was found.
  bool record(const std::vector<Scan>& scans) {
    bool found = false;
    for (const auto& scan : scans) found = record(scan) || found;
    return found;
  }
  bool record(const Scan& scan) {
    bool found = false;
    for (const auto& cut : scan.cuts) {
      if (!cut.digest) continue;
      auto it = wanted_.find(*cut.digest);
      if (it == wanted_.end()) continue;
      found = true;
      if (!it->second) it->second = cut.offset;
    }
    return found;
  }

  const fs::path& file_;
  const ChunkList& list_;
  const std::atomic<bool>& cancel_;
  unsigned threads_ = 1;
  std::unordered_set<std::uint32_t> sizes_;
  std::unordered_map<Digest, std::optional<std::uint64_t>, detail::DigestHash> wanted_;
};

}  // namespace

Result<std::vector<std::optional<std::uint64_t>>> find_local_chunks(const fs::path& file, const ChunkList& list,
                                                                    const std::atomic<bool>& cancel) {
  auto meta = platform::read_meta_no_follow(file);
  if (!meta) return std::unexpected(Error::disk("the outdated file could not be read"));
  return Finder(file, list, cancel).run(meta->size);
}

}  // namespace launcher::install
