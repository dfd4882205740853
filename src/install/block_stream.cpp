#include "install/block_stream.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace launcher::install {

// Full blocks wait in one queue that every consumer's thread walks in order; a block that all
// of them have taken comes back empty for reuse, so a stream of any length holds at most
// kBlocks blocks. A deque keeps the blocks in place while others are added or taken off.
struct BlockStream::Workers {
  static constexpr std::size_t kBlocks = 4;

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::vector<unsigned char>> full;
  std::uint64_t first = 0;          // number of the block at the front of `full`
  std::vector<std::uint64_t> done;  // per consumer: blocks taken
  std::vector<std::vector<unsigned char>> spare;
  bool closing = false;
  bool failed = false;
  const std::vector<Consumer>& consumers;
  std::vector<std::thread> threads;

  explicit Workers(const std::vector<Consumer>& c) : done(c.size(), 0), consumers(c) {
    for (std::size_t i = 0; i < c.size(); ++i) threads.emplace_back([this, i] { run(i); });
  }

  void run(std::size_t me) {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return closing || done[me] < first + full.size(); });
      if (done[me] == first + full.size()) return;
      const auto& block = full[done[me] - first];
      bool skip = failed;
      lock.unlock();
      bool ok = skip || consumers[me](block.data(), block.size());
      lock.lock();
      if (!ok) failed = true;
      ++done[me];
      while (!full.empty() && *std::ranges::min_element(done) > first) {
        full.front().clear();
        spare.push_back(std::move(full.front()));
        full.pop_front();
        ++first;
      }
      changed.notify_all();
    }
  }

  // Takes a full block and gives back an empty one (none yet: the caller makes one).
  std::vector<unsigned char> swap(std::vector<unsigned char> block, bool& ok) {
    std::unique_lock lock(mutex);
    full.push_back(std::move(block));
    changed.notify_all();
    if (!spare.empty() || full.size() >= kBlocks) changed.wait(lock, [&] { return !spare.empty(); });
    ok = !failed;
    if (spare.empty()) return {};
    auto empty = std::move(spare.back());
    spare.pop_back();
    return empty;
  }

  bool finish(std::vector<unsigned char> last) {
    {
      std::lock_guard lock(mutex);
      if (!last.empty()) full.push_back(std::move(last));
      closing = true;
    }
    changed.notify_all();
    for (auto& t : threads) t.join();
    return !failed;
  }
};

BlockStream::BlockStream(std::vector<Consumer> consumers) : consumers_(std::move(consumers)) {
  block_.reserve(kBlock);
}

// Also delivers bytes still buffered; after an explicit finish() there is nothing left to do.
BlockStream::~BlockStream() { (void)finish(); }

bool BlockStream::push(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0 && !failed_) {
    // With 1,048,000 bytes buffered, a push of 1,000 puts 576 here and 424 in the next block.
    std::size_t take = std::min(size, kBlock - block_.size());
    block_.insert(block_.end(), bytes, bytes + take);
    bytes += take;
    size -= take;
    if (block_.size() == kBlock && !hand_over()) failed_ = true;
  }
  return !failed_;
}

bool BlockStream::hand_over() {
  if (!workers_) workers_ = std::make_unique<Workers>(consumers_);
  bool ok = true;
  block_ = workers_->swap(std::move(block_), ok);
  block_.reserve(kBlock);
  return ok;
}

bool BlockStream::finish() {
  if (workers_) {
    if (!workers_->finish(failed_ ? std::vector<unsigned char>() : std::move(block_))) failed_ = true;
    workers_.reset();
  } else if (!block_.empty() && !failed_) {
    for (const auto& consume : consumers_) {
      if (!consume(block_.data(), block_.size())) {
        failed_ = true;
        break;
      }
    }
  }
  block_.clear();
  return !failed_;
}

}  // namespace launcher::install
