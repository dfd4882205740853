/*
 * Rebuilds an outdated file in a partial file, strictly from front to back, mixing chunks copied
 * from the old file with spans fetched by Range request. The chunk list is fetched and checked
 * first, then matched against the old file, and the Assembler walks it in order. Because output is
 * append-only, the stream's position doubles as the offset of the next request. Cancellation and
 * disk failures are returned as errors, while trouble with the list or the server ends in an empty
 * result, which means an ordinary download.
 */
#include "install/chunk_update.hpp"

#include <fstream>

#include "base/log.hpp"
#include "install/chunk_list.hpp"
#include "install/local_chunks.hpp"
#include "install/partial_stream.hpp"
#include "platform/files.hpp"

namespace launcher::install {
namespace {

namespace fs = std::filesystem;
using Fail = std::unexpected<Error>;
using Local = std::vector<std::optional<std::uint64_t>>;

// Collects a chunk list, refusing one longer than a list for this file can be.
class ListSink final : public BodySink {
 public:
  explicit ListSink(std::uint64_t limit) : limit_(limit) {}
  bool on_status(const ResponseHead& head) override {
    status_ = head.status;
    if (status_ < 200 || status_ > 299) return false;
    // A declared length is refused before any body arrives; on_chunk repeats the test because the
    // length may be absent.
    return !(head.length && *head.length > limit_) || (too_long_ = true, false);
  }
  bool on_chunk(const char* data, std::size_t size) override {
    // bytes_ never exceeds limit_, so the subtraction cannot wrap, whereas adding size to the
    // total could.
    if (size > limit_ - bytes_.size()) return too_long_ = true, false;
    bytes_.append(data, size);
    return true;
  }
  long status() const { return status_; }
  bool too_long() const { return too_long_; }
  std::string& bytes() { return bytes_; }

 private:
  std::uint64_t limit_;
  long status_ = 0;
  bool too_long_ = false;
  std::string bytes_;
};

// The list of this file, or nothing (logged) when there is none or none that may be used.
Result<std::optional<ChunkList>> fetch_list(FetchContext& ctx, const std::string& url, const FileEntry& entry) {
  ListSink sink(max_list_bytes(entry.size));
  GetOutcome outcome = ctx.http.get(url, 0, sink);
  // Cancellation is the one failure passed up. Every other outcome below gives either a list or an
  // empty optional, so a missing list does not stop the update.
  if (outcome.end == GetOutcome::End::Cancelled || ctx.cancel.load()) return Fail(cancelled());
  std::string why;
  // The sink's own refusal is asked about first, since it explains the stop better than the
  // transfer's outcome. A status of 0 means no response head arrived, which leaves the outcome to
  // decide.
  if (sink.too_long()) why = "longer than a list for this file can be";
  else if (sink.status() == 404) return std::optional<ChunkList>();  // a realm without lists
  else if (sink.status() != 0 && (sink.status() < 200 || sink.status() > 299)) why = "the server answered " + std::to_string(sink.status());
  else if (outcome.end != GetOutcome::End::Complete) why = outcome.error.empty() ? "the transfer stopped" : outcome.error;
  if (why.empty()) {
    auto list = decode_chunk_list(sink.bytes(), entry);
    if (list) return std::optional<ChunkList>(std::move(*list));
    log::warn(entry.path + ": chunk list ignored: " + list.error().detail);
    return std::optional<ChunkList>();
  }
  log::info(entry.path + ": no chunk list, downloading the whole file: " + why);
  return std::optional<ChunkList>();
}

// Receives one span of adjacent missing chunks and hands each on once its digest matched.
class SpanSink final : public BodySink {
 public:
  SpanSink(FetchContext& ctx, PartialStream& out, const ChunkList& list, std::size_t first, std::size_t end,
           std::uint64_t length)
      : ctx_(ctx), out_(out), list_(list), next_(first), end_(end), length_(length) {}

  bool on_status(const ResponseHead& head) override {
    // A plain 200 would carry the file from its first byte, not from the position asked for.
    if (head.status != 206) return fault("the server answered " + std::to_string(head.status) + " to a Range request");
    // Nothing of the span is written yet, so position is still its start: at 100000 with a length
    // of 50000 the last byte must be 149999.
    std::uint64_t last = out_.position() + length_ - 1;
    if (head.range_last != last) return fault("the server sent another range than the one asked for");
    if (head.length && *head.length != length_) return fault("the server announced another length than the range's");
    return true;
  }

  bool on_chunk(const char* data, std::size_t size) override {
    if (ctx_.cancel.load()) return cancelled_ = true, false;
    // received_ never passes length_, so the difference cannot wrap.
    if (size > length_ - received_) return fault("the server sent more than the range");
    received_ += size;
    buffer_.insert(buffer_.end(), data, data + size);
    // Comes before the limiter's wait, so chunks that are already whole are written even if the
    // wait is cancelled.
    if (!hand_on()) return false;
    if (!ctx_.limiter.apply(size, ctx_.cancel)) return cancelled_ = true, false;
    return true;
  }

  // Counts chunks that were verified and written, not bytes received.
  bool complete() const { return next_ == end_; }
  bool cancelled() const { return cancelled_; }
  const std::string& problem() const { return problem_; }
  bool write_failed() const { return write_failed_; }

 private:
  bool fault(std::string why) {
    problem_ = std::move(why);
    return false;
  }

  // Every whole chunk in the buffer goes on, checked; what remains is part of the next one.
  bool hand_on() {
    std::size_t used = 0;
    // With 50000 bytes buffered and chunks of 20000, 25000 and 30000 next, the first two go on and
    // 5000 bytes stay for the third.
    while (next_ < end_ && buffer_.size() - used >= list_.chunks[next_].size) {
      const auto& chunk = list_.chunks[next_];
      hasher_.update(buffer_.data() + used, chunk.size);
      // The comparison precedes the push, so the partial file receives no fetched bytes that
      // failed their digest.
      if (hasher_.finish() != chunk.sha256) {
        hasher_.reset();
        return fault("chunk " + std::to_string(next_) + " arrived with other bytes");
      }
      hasher_.reset();
      if (!out_.push(buffer_.data() + used, chunk.size)) return write_failed_ = true, false;
      if (ctx_.progress) ctx_.progress(out_.position());
      used += chunk.size;
      ++next_;
    }
    // Erased once after the loop, so the remainder moves a single time however many chunks went
    // on.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(used));
    return true;
  }

  FetchContext& ctx_;
  PartialStream& out_;
  const ChunkList& list_;
  std::size_t next_;
  std::size_t end_;
  std::uint64_t length_;
  std::uint64_t received_ = 0;
  std::vector<unsigned char> buffer_;
  Sha256 hasher_;
  bool cancelled_ = false;
  bool write_failed_ = false;
  std::string problem_;
};

// Fault is not an error: what was written stays valid and an ordinary download takes over. Real
// errors travel in the Result around it.
enum class Step { Done, Fault };

// Puts the chunks into the partial file in list order. It keeps references to nearly everything it
// is given, so the list, the local offsets, the URL and the entry must outlive it. `local` must
// have one element per chunk: the offset in the old file, or nothing when the chunk has to be
// fetched.
class Assembler {
 public:
  Assembler(FetchContext& ctx, const fs::path& old_file, PartialStream& out, const ChunkList& list, const Local& local,
            const std::string& url, const FileEntry& entry)
      : ctx_(ctx), old_(old_file, std::ios::binary), out_(out), list_(list), local_(local), url_(url), entry_(entry) {}

  // Writes the file in order; Fault when the rest must come from a resumed download.
  Result<Step> run() {
    if (!old_) return Fail(Error::disk(entry_.path + ": the outdated file could not be opened"));
    for (std::size_t i = 0; i < list_.chunks.size();) {
      if (ctx_.cancel.load()) return Fail(cancelled());
      if (local_[i]) {
        TRY(copy(*local_[i], list_.chunks[i].size));
        ++i;
        continue;
      }
      std::size_t end = i;
      std::uint64_t length = 0;
      // Joins neighbouring missing chunks: if 1 and 2 are missing and 3 is local, one request
      // covers 1 and 2 and the walk goes on at 3. Chunk i is known to be missing, so length is
      // above zero.
      for (; end < list_.chunks.size() && !local_[end]; ++end) length += list_.chunks[end].size;
      auto step = fetch(i, end, length);
      if (!step || *step == Step::Fault) return step;
      i = end;
    }
    return Step::Done;
  }

 private:
  Result<void> copy(std::uint64_t offset, std::uint32_t size) {
    buffer_.resize(size);
    if (!old_.seekg(static_cast<std::streamoff>(offset)) ||
        !old_.read(reinterpret_cast<char*>(buffer_.data()), static_cast<std::streamsize>(size))) {
      return Fail(Error::disk(entry_.path + ": the outdated file could not be read"));
    }
    if (!out_.push(buffer_.data(), size)) {
      // close is asked for the underlying error, with a general text if it reports none.
      // update_from_chunks closes the same stream again afterwards, so a second close must stay
      // harmless.
      auto closed = out_.close();
      return Fail(closed ? Error::disk("cannot write the partial file") : closed.error());
    }
    if (ctx_.progress) ctx_.progress(out_.position());
    return {};
  }

  Result<Step> fetch(std::size_t first, std::size_t end, std::uint64_t length) {
    SpanSink sink(ctx_, out_, list_, first, end, length);
    // Equals the offset of chunk `first` in the new file, since all chunks before it have been
    // pushed.
    std::uint64_t from = out_.position();
    GetOutcome outcome = ctx_.http.get_range(url_, from, from + length - 1, sink);
    // Cancellation and write failures are sorted out first, because they also end the transfer
    // early and would otherwise pass for a server fault.
    if (sink.cancelled() || outcome.end == GetOutcome::End::Cancelled) return Fail(cancelled());
    if (sink.write_failed()) {
      auto closed = out_.close();
      return Fail(closed ? Error::disk("cannot write the partial file") : closed.error());
    }
    if (sink.complete() && outcome.end == GetOutcome::End::Complete) return Step::Done;
    std::string why = !sink.problem().empty() ? sink.problem()
                      : outcome.end == GetOutcome::End::Failed ? outcome.error
                                                               : std::string("the range ended early");
    log::info(entry_.path + ": chunked update stopped at byte " + std::to_string(out_.position()) + ", " + why +
              "; the rest comes as one download");
    return Step::Fault;
  }

  FetchContext& ctx_;
  std::ifstream old_;
  PartialStream& out_;
  const ChunkList& list_;
  const Local& local_;
  const std::string& url_;
  const FileEntry& entry_;
  std::vector<unsigned char> buffer_;
};

// The list sits beside the file: its name gets the suffix, a query (a version tag, say) stays.
std::string list_url(const std::string& url) {
  // The suffix goes before the query: `a.pak?v=2` becomes `a.pak.chunks?v=2`.
  auto end = url.find_first_of("?#");
  if (end == std::string::npos) return url + std::string(kChunkListSuffix);
  return url.substr(0, end) + std::string(kChunkListSuffix) + url.substr(end);
}

std::uint64_t reusable_bytes(const ChunkList& list, const Local& local) {
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < local.size(); ++i) total += local[i] ? list.chunks[i].size : 0;
  return total;
}

}  // namespace

Result<std::optional<std::string>> update_from_chunks(FetchContext& ctx, const fs::path& destination,
                                                      const fs::path& partial, const std::string& url,
                                                      const FileEntry& entry) {
  using None = std::optional<std::string>;
  auto old = platform::read_meta_no_follow(destination);
  // Without a non-empty regular file on disk there is nothing to reuse, so no request is made for
  // the list.
  if (!old || !old->regular || old->size == 0 || entry.size < kSmallestChunkedUpdate) return None();
  auto list = fetch_list(ctx, list_url(url), entry);
  if (!list) return Fail(list.error());
  if (!*list) return None();
  auto local = find_local_chunks(destination, **list, ctx.cancel);
  if (!local) return Fail(local.error());
  std::uint64_t reusable = reusable_bytes(**list, *local);
  // Nothing in common: the plain download is the cheapest way.
  if (reusable == 0) return None();
  log::info(entry.path + ": reusing " + std::to_string(reusable) + " of " + std::to_string(entry.size) +
            " bytes from the outdated file");
  // Created only once reuse is certain; the returns above leave no partial file behind.
  auto out = PartialStream::create(partial);
  if (!out) return Fail(out.error());
  Assembler assembler(ctx, destination, **out, **list, *local, url, entry);
  auto step = assembler.run();
  // Closed before the step is examined, so the stream is also finished after a cancel or a Fault.
  // The step's error takes precedence over one from closing.
  auto closed = (*out)->close();
  if (!step) return Fail(step.error());
  if (!closed) return Fail(closed.error());
  if (*step == Step::Fault) return None();
  return None((*out)->digest());
}

}  // namespace launcher::install
