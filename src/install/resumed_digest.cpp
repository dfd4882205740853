#include "install/resumed_digest.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/files.hpp"

namespace launcher::install {
namespace {

// Bytes received while the part on disk is hashed that are always left to be read back: enough
// to tell how fast the response and the hasher go.
constexpr std::uint64_t kReadBack = 16u << 20;

}  // namespace

ResumedDigest::ResumedDigest(const std::filesystem::path& partial, std::uint64_t on_disk, std::uint64_t total,
                             Sha256& hasher, const std::atomic<bool>& cancel)
    : hasher_(hasher), cancel_(cancel), on_disk_(on_disk), total_(std::max(total, on_disk)), offered_(on_disk),
      length_(on_disk) {
  thread_ = std::thread([this, partial] { run(partial); });
}

ResumedDigest::~ResumedDigest() { (void)finish(); }

void ResumedDigest::offer(const unsigned char* data, std::size_t size) {
  {
    std::unique_lock lock(mutex_);
    // Decided once: held back, the response would seem slower than it is.
    if (!caught_up_ && !holding_) holding_ = hold_back();
    if (holding_) changed_.wait(lock, [&] { return caught_up_ || stopped_; });
    if (!caught_up_) {
      offered_ += size;  // read back from the file once written
      changed_.notify_all();
      return;
    }
  }
  hasher_.update(data, size);
}

bool ResumedDigest::hold_back() const {
  std::uint64_t received = offered_ - on_disk_;
  if (received < kReadBack) return false;
  // Reading back costs the hasher more than taking blocks as they come. That counts only when
  // the response would end before the hasher anyway; holding it back then costs nothing. Both
  // have gone on since the same moment, so their bytes so far stand for their speeds.
  auto left_to_receive = static_cast<long double>(total_ - std::min(offered_, total_));
  auto left_to_hash = static_cast<long double>(total_ - read_);
  return left_to_receive * static_cast<long double>(read_) < left_to_hash * static_cast<long double>(received);
}

void ResumedDigest::written(std::uint64_t length) {
  std::lock_guard lock(mutex_);
  length_ = length;
  changed_.notify_all();
}

void ResumedDigest::abandon() {
  std::lock_guard lock(mutex_);
  closing_ = true;
  changed_.notify_all();
}

Result<void> ResumedDigest::finish() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  if (error_) return std::unexpected(*error_);
  if (!caught_up_) return std::unexpected(Error::disk("the partial file ended before the bytes received"));
  return {};
}

void ResumedDigest::run(std::filesystem::path partial) {
  // Opened as hash_file opens a file: beside the writer's handle, which Windows allows only to
  // an opening that lets others write.
  auto file = platform::open_file(partial, "rb");
  std::unique_lock lock(mutex_);
  // However it ends, a block waiting in offer() goes on.
  struct Stopped {
    ResumedDigest& self;
    ~Stopped() {
      self.stopped_ = true;
      self.changed_.notify_all();
    }
  } stopped{*this};
  if (!file) {
    error_ = last_system_error(partial);
    return;
  }
  std::setvbuf(file.get(), nullptr, _IONBF, 0);  // each read straight into the hash's buffer
  std::vector<unsigned char> buffer(kHashBlock);
  for (;;) {
    if (read_ == offered_) {
      // Every block from here on reaches offer() after this: the hasher goes over to it.
      caught_up_ = true;
      hashed_.store(UINT64_MAX, std::memory_order_relaxed);
      return;
    }
    std::uint64_t ready = std::min(offered_, length_);
    if (read_ == ready) {
      if (closing_) return;  // writing stopped short of what was offered
      changed_.wait(lock);
      continue;
    }
    auto want = static_cast<std::size_t>(std::min<std::uint64_t>(ready - read_, buffer.size()));
    lock.unlock();
    if (cancel_.load()) {
      lock.lock();
      error_ = cancelled();
      return;
    }
    std::size_t n = std::fread(buffer.data(), 1, want, file.get());
    if (n > 0) hasher_.update(buffer.data(), n);
    lock.lock();
    if (n < want) {
      error_ = std::ferror(file.get()) ? last_system_error(partial) : Error::disk(platform::path_text(partial) + ": the file ended before the expected length");
      return;
    }
    read_ += n;
    hashed_.store(read_, std::memory_order_relaxed);
    changed_.notify_all();
  }
}

}  // namespace launcher::install
