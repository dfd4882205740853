#include "install/transfer.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/files.hpp"
#include "install/block_stream.hpp"
#include "install/chunk_update.hpp"
#include "install/hash.hpp"
#include "install/paths.hpp"
#include "install/resumed_digest.hpp"

namespace launcher::install {
namespace {

namespace fs = std::filesystem;
using Fail = std::unexpected<Error>;

constexpr int kAttempts = 2;
constexpr std::uint64_t kReleaseStep = 8u << 20;


bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Writes the body into the partial file and hashes it as it arrives, so that verifying costs
// no second read of the file. Writing and hashing each run on a thread of their own while the
// next bytes are received.
class PartialWriter final : public BodySink {
 public:
  PartialWriter(FetchContext& ctx, fs::path partial, std::uint64_t position, const FileEntry& entry)
      : ctx_(ctx), partial_(std::move(partial)), position_(position), entry_(entry) {}
  ~PartialWriter() override { (void)close(); }
  PartialWriter(const PartialWriter&) = delete;
  PartialWriter& operator=(const PartialWriter&) = delete;

  bool on_status(const ResponseHead& head) override {
    status_ = head.status;
    if (status_ < 200 || status_ > 299) return false;
    bool append = status_ == 206;
    // Appended, a range from elsewhere than asked would leave a partial file that is no prefix.
    if (append && head.range_first.value_or(0) != position_) return misplaced(head.range_first);
    if (!append) position_ = 0;
    // A server that announces more than the file holds is refused before a byte is written.
    if (append && head.range_last && *head.range_last >= entry_.size) return oversize();
    if (head.length && *head.length > entry_.size - position_) return oversize();
    file_ = platform::open_own_file(partial_, append ? "ab" : "wb");
    if (!file_) return fail(last_system_error(partial_));
    // A resumed file's digest starts with the bytes already on disk, read back beside the receiving.
    if (position_ > 0) resumed_ = std::make_unique<ResumedDigest>(partial_, position_, entry_.size, hasher_, ctx_.cancel);
    // Whole blocks go straight to the file: a buffer would copy them and stat the file for its size.
    std::setvbuf(file_.get(), nullptr, _IONBF, 0);
    length_ = position_;
    pages_ = platform::WrittenPages(file_.get());
    return true;
  }

  bool on_chunk(const char* data, std::size_t size) override { return take(data, size, true); }
  bool on_held_chunk(const char* data, std::size_t size) override { return take(data, size, false); }

  bool take(const char* data, std::size_t size, bool metered) {
    if (ctx_.cancel.load()) return cancelled_ = true, false;
    if (size > entry_.size - position_) return oversize();
    if (!stream_.push(data, size)) return fail(*write_error_);
    position_ += size;
    // Letting go of written pages makes the system start writing them out, work of its own:
    // done here, beside the receiving, while the stream's threads write and hash. Pages not
    // written yet are simply not there to drop.
    if (position_ - released_ >= kReleaseStep) {
      pages_.release(resumed_ ? std::min(position_, resumed_->hashed()) : position_);  // not before it is read back
      released_ = position_;
    }
    if (ctx_.progress) ctx_.progress(position_);
    if (metered && !ctx_.limiter.apply(size, ctx_.cancel)) return cancelled_ = true, false;
    return true;
  }

  // Writes what is still queued, then closes the file.
  Result<void> close() {
    if (!file_) return {};
    bool written = stream_.finish();
    auto hashed = resumed_ ? resumed_->finish() : Result<void>();
    bool ok = std::fflush(file_.get()) == 0;
    Error error = last_system_error(partial_);
    if (ok) pages_.release(length_);
    ok = std::fclose(file_.release()) == 0 && ok;
    if (!written) return Fail(*write_error_);
    if (!ok) return Fail(error);
    if (!hashed) return Fail(hashed.error());
    return {};
  }

  long status() const { return status_; }
  bool cancelled() const { return cancelled_; }
  bool oversized() const { return oversized_; }
  bool misplaced() const { return misplaced_; }
  const std::optional<Error>& error() const { return error_; }
  std::string digest() { return hasher_.hex_digest(); }

 private:
  bool fail(Error error) {
    error_ = std::move(error);
    return false;
  }

  bool oversize() {
    oversized_ = true;
    return fail(corrupt_download(entry_.path));
  }

  bool misplaced(std::optional<std::uint64_t> first) {
    misplaced_ = true;
    std::string from = first ? "from byte " + std::to_string(*first) : "without a Content-Range";
    return fail({Code::Http, entry_.path + ": the server answered 206 " + from + ", asked from byte " +
                                 std::to_string(position_)});
  }

  // Each on a thread of the stream's own: the file and the digest take every block in order.
  bool write(const unsigned char* data, std::size_t size) {
    if (std::fwrite(data, 1, size, file_.get()) != size) {
      write_error_ = last_system_error(partial_);
      if (resumed_) resumed_->abandon();
      return false;
    }
    length_ += size;
    if (resumed_) resumed_->written(length_);
    return true;
  }
  bool hash(const unsigned char* data, std::size_t size) {
    if (resumed_) {
      resumed_->offer(data, size);
    } else {
      hasher_.update(data, size);
    }
    return true;
  }

  FetchContext& ctx_;
  fs::path partial_;
  std::uint64_t position_;  // bytes received, resumed part included
  std::uint64_t released_ = 0;
  const FileEntry& entry_;
  Sha256 hasher_;
  platform::UniqueFile file_;
  platform::WrittenPages pages_;
  // Touched only by the stream's writing thread until it is finished, as hasher_ is by its
  // hashing thread.
  std::uint64_t length_ = 0;  // bytes in the file
  std::optional<Error> write_error_;
  std::unique_ptr<ResumedDigest> resumed_;  // outlives the stream, whose consumers use it
  BlockStream stream_{{[this](const unsigned char* data, std::size_t size) { return write(data, size); },
                       [this](const unsigned char* data, std::size_t size) { return hash(data, size); }}};
  long status_ = 0;
  bool cancelled_ = false;
  bool oversized_ = false;
  bool misplaced_ = false;
  std::optional<Error> error_;
};

// One GET into the partial file; gives the digest of the whole partial file. `restart` is set
// when the answer does not continue the partial file, which is then removed; `ahead_failed`
// when the network failed a response that was asked for ahead of its turn.
Result<std::string> transfer(FetchContext& ctx, const fs::path& partial, std::uint64_t position,
                                                  std::string_view base_url, const FileEntry& entry, bool& restart,
                                                  bool& ahead_failed) {
  PartialWriter writer(ctx, partial, position, entry);
  GetOutcome outcome = ctx.http.get(file_url(base_url, entry), position, writer);
  ahead_failed = outcome.sent_ahead && outcome.end == GetOutcome::End::Failed;
  auto closed = writer.close();
  if (writer.oversized()) {
    // Not worth a second try: this server sends something other than the file.
    std::error_code ec;
    fs::remove(partial, ec);
    return Fail(*writer.error());
  }
  if (writer.cancelled() || outcome.end == GetOutcome::End::Cancelled) {
    if (!closed) return Fail(closed.error());
    return Fail(cancelled());
  }
  // A 206 from elsewhere, or a 416 to the resume (the server's file is no longer the one the
  // partial file began): kept, it would fail every run until removed by hand.
  if (writer.misplaced() || (position > 0 && writer.status() == 416)) {
    std::error_code ec;
    fs::remove(partial, ec);
    if (ec) return Fail(Error::disk(partial, ec));
    restart = true;
    if (writer.misplaced()) return Fail(*writer.error());
  }
  if (writer.error()) return Fail(*writer.error());
  if (writer.status() != 0 && (writer.status() < 200 || writer.status() > 299)) {
    return Fail(http_status(entry.path, static_cast<std::uint16_t>(writer.status())));
  }
  if (outcome.end != GetOutcome::End::Complete) return Fail(unreachable(outcome.error));
  if (!closed) return Fail(closed.error());
  return writer.digest();
}

// The resume position: the partial file's length, unless it is longer than the file can be.
// Anything but a regular file in its place (a planted link above all) is removed, not followed.
Result<std::optional<std::uint64_t>> resume_position(const fs::path& partial,
                                                                          const FileEntry& entry) {
  auto meta = platform::read_meta_no_follow(partial);
  if (!meta) return std::optional<std::uint64_t>();
  if (meta->regular && meta->size <= entry.size) return std::optional<std::uint64_t>(meta->size);
  std::error_code ec;
  fs::remove(partial, ec);
  if (ec) return Fail(Error::disk(partial, ec));
  return std::optional<std::uint64_t>();
}

// Puts verified content in place: the old destination goes only now. Whatever stands there,
// a link included, is replaced itself; a link is never followed.
Result<void> install(const fs::path& partial, const fs::path& destination) {
  std::error_code ec;
  if (platform::read_meta_no_follow(destination)) {
    fs::remove(destination, ec);
    if (ec) return Fail(Error::disk(destination, ec));
  }
  fs::rename(partial, destination, ec);
  if (ec) return Fail(Error::disk(destination, ec));
  return {};
}

}  // namespace

std::string file_url(std::string_view base_url, const FileEntry& entry) {
  if (entry.url) return *entry.url;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out(base_url);
  for (char ch : entry.path) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '/' || unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

fs::path partial_path(const fs::path& destination) {
  fs::path partial = destination;
  partial += ".part";
  return partial;
}

Result<void> fetch_file(FetchContext& ctx, const fs::path& install_dir, std::string_view base_url,
                                             const FileEntry& entry) {
  auto destination = resolve_client_path(install_dir, entry.path);
  if (!destination || !destination->has_filename()) return Fail(unsafe_entry(entry.path));
  fs::path partial = partial_path(*destination);
  bool restarted = false;
  bool retried_ahead = false;
  for (int attempt = 1;; ++attempt) {
    std::error_code ec;
    fs::create_directories(destination->parent_path(), ec);
    if (ec) return Fail(Error::disk(destination->parent_path(), ec));
    auto position = resume_position(partial, entry);
    if (!position) return Fail(position.error());
    // An outdated file may already hold most of the new one.
    std::optional<std::string> built;
    if (attempt == 1 && !*position && entry.size >= kSmallestChunkedUpdate) {
      built = TRY(update_from_chunks(ctx, *destination, partial, file_url(base_url, entry), entry));
      if (!built) position = TRY(resume_position(partial, entry));
    }
    // A complete partial file is verified without asking the server again.
    bool restart = false;
    bool ahead_failed = false;
    auto digest = built                                   ? Result<std::string>(*built)
                  : *position && **position == entry.size ? hash_file(partial, &ctx.cancel)
                                                          : transfer(ctx, partial, position->value_or(0), base_url, entry,
                                                                     restart, ahead_failed);
    // A response asked for early may have waited behind others, or its stream was lost with
    // the connection: the file is asked for once more in its own turn, from its partial file.
    if (ahead_failed && !retried_ahead) {
      retried_ahead = true;
      --attempt;
      continue;
    }
    // From zero once; a server that does it again is broken, not out of step with the file.
    if (restart && !restarted) {
      restarted = true;
      --attempt;
      continue;
    }
    if (!digest) return Fail(digest.error());
    if (*digest == entry.sha256) return install(partial, *destination);
    fs::remove(partial, ec);
    if (ec) return Fail(Error::disk(partial, ec));
    if (attempt >= kAttempts) return Fail(corrupt_download(entry.path));
  }
}

}  // namespace launcher::install
