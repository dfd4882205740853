#include "install/hash.hpp"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/files.hpp"

namespace launcher::install {

std::string Sha256::hex_digest() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t byte : finish()) {
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  return out;
}

namespace {

// Unbuffered: each 1 MiB read goes straight from the page cache into the hash.
class Reader {
 public:
  explicit Reader(const std::filesystem::path& path) : file_(platform::open_file(path, "rb")) {
    if (file_) std::setvbuf(file_.get(), nullptr, _IONBF, 0);
  }
  bool ok() const { return file_ != nullptr; }
  // Bytes read, 0 at the end, -1 on a read error.
  long long read(void* buffer, std::size_t size) {
    std::size_t n = std::fread(buffer, 1, size, file_.get());
    if (n == 0 && std::ferror(file_.get())) return -1;
    return static_cast<long long>(n);
  }

 private:
  platform::UniqueFile file_;
};

template <class Hasher>
std::expected<void, InstallError> read_into(const std::filesystem::path& path, Hasher& hasher,
                                            std::optional<std::uint64_t> length, const std::atomic<bool>* cancel) {
  Reader in(path);
  if (!in.ok()) return std::unexpected(InstallError::last_system_error());
  std::vector<unsigned char> block(kHashBlock);
  std::uint64_t left = length.value_or(UINT64_MAX);
  while (left > 0) {
    if (cancel != nullptr && cancel->load()) return std::unexpected(InstallError::cancelled());
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    long long n = in.read(block.data(), want);
    if (n < 0) return std::unexpected(InstallError::last_system_error());
    if (n == 0) break;
    hasher.update(block.data(), static_cast<std::size_t>(n));
    left -= static_cast<std::uint64_t>(n);
  }
  if (length && left > 0) return std::unexpected(InstallError::disk("the file ended before the expected length"));
  return {};
}

}  // namespace

// Full blocks go to the thread through a short queue; spent blocks come back for reuse, so a
// stream of any length holds at most kBlocks of memory.
struct StreamHasher::Worker {
  static constexpr std::size_t kBlocks = 4;

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::vector<unsigned char>> full;
  std::vector<std::vector<unsigned char>> spare;
  std::size_t out = 0;  // blocks handed over and not yet back
  bool closing = false;
  Sha256& hasher;
  std::thread thread;

  explicit Worker(Sha256& h) : hasher(h), thread([this] { run(); }) {}

  void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return closing || !full.empty(); });
      if (full.empty()) return;
      auto block = std::move(full.front());
      full.pop_front();
      lock.unlock();
      hasher.update(block.data(), block.size());
      lock.lock();
      block.clear();
      spare.push_back(std::move(block));
      --out;
      changed.notify_all();
    }
  }

  void push(std::unique_lock<std::mutex>&, std::vector<unsigned char> block) {
    full.push_back(std::move(block));
    ++out;
    changed.notify_all();
  }

  // Takes a full block and gives back an empty one, waiting while the thread is far behind.
  std::vector<unsigned char> swap(std::vector<unsigned char> block) {
    std::unique_lock lock(mutex);
    push(lock, std::move(block));
    if (spare.empty() && out < kBlocks) return {};
    changed.wait(lock, [&] { return !spare.empty(); });
    auto empty = std::move(spare.back());
    spare.pop_back();
    return empty;
  }

  // Hands over the last block, hashes what is queued, then ends the thread.
  void finish(std::vector<unsigned char> last) {
    {
      std::unique_lock lock(mutex);
      if (!last.empty()) push(lock, std::move(last));
      closing = true;
    }
    changed.notify_all();
    thread.join();
  }

};

StreamHasher::StreamHasher() { block_.reserve(kHashBlock); }

StreamHasher::~StreamHasher() {
  if (worker_) worker_->finish({});
}

void StreamHasher::update(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    std::size_t take = std::min(size, kHashBlock - block_.size());
    block_.insert(block_.end(), bytes, bytes + take);
    bytes += take;
    size -= take;
    if (block_.size() == kHashBlock) hand_over();
  }
}

void StreamHasher::hand_over() {
  if (!worker_) worker_ = std::make_unique<Worker>(inline_);
  block_ = worker_->swap(std::move(block_));
  block_.reserve(kHashBlock);
}

std::string StreamHasher::hex_digest() {
  if (worker_) {
    worker_->finish(std::move(block_));
    worker_.reset();
  } else {
    inline_.update(block_.data(), block_.size());
  }
  block_.clear();
  return inline_.hex_digest();
}

std::expected<void, InstallError> hash_prefix(const std::filesystem::path& path, Sha256& hasher,
                                              std::optional<std::uint64_t> length, const std::atomic<bool>* cancel) {
  return read_into(path, hasher, length, cancel);
}

std::expected<void, InstallError> hash_prefix(const std::filesystem::path& path, StreamHasher& hasher,
                                              std::optional<std::uint64_t> length, const std::atomic<bool>* cancel) {
  return read_into(path, hasher, length, cancel);
}

std::expected<std::string, InstallError> hash_file(const std::filesystem::path& path,
                                                   const std::atomic<bool>* cancel) {
  Sha256 hasher;
  if (auto r = hash_prefix(path, hasher, std::nullopt, cancel); !r) return std::unexpected(r.error());
  return hasher.hex_digest();
}

}  // namespace launcher::install
