/*
 * Gathers pushed bytes into fixed-size blocks and passes them to a consumer. The first block that
 * fills starts the worker; from then on the caller swaps a full block for an empty one under a
 * single mutex and condition variable. A failure is sticky on both sides: the worker stops
 * consuming, and the caller stops accepting bytes.
 */
#include "install/block_stream.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace launcher::install {

// Full blocks go to the thread through a short queue and come back empty for reuse, so a
// stream of any length holds at most kBlocks blocks.
struct BlockStream::Worker {
  static constexpr std::size_t kBlocks = 4;

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::vector<unsigned char>> full;
  std::vector<std::vector<unsigned char>> spare;
  std::size_t out = 0;  // blocks handed over and not yet back
  bool closing = false;
  bool failed = false;
  const Consumer& consume;
  // Declared last because it starts running during construction and uses the members above.
  std::thread thread;

  explicit Worker(const Consumer& c) : consume(c), thread([this] { run(); }) {}

  void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return closing || !full.empty(); });
      // Leaves only once the queue is drained, so blocks queued before closing are still
      // processed.
      if (full.empty()) return;
      auto block = std::move(full.front());
      full.pop_front();
      // After a failure, blocks are still taken and recycled unconsumed; otherwise a caller
      // waiting in swap() would not wake.
      bool skip = failed;
      lock.unlock();
      bool ok = skip || consume(block.data(), block.size());
      lock.lock();
      if (!ok) failed = true;
      block.clear();
      spare.push_back(std::move(block));
      --out;
      changed.notify_all();
    }
  }

  // Takes a full block and gives back an empty one (none yet: the caller makes one).
  std::vector<unsigned char> swap(std::vector<unsigned char> block, bool& ok) {
    std::unique_lock lock(mutex);
    full.push_back(std::move(block));
    ++out;
    changed.notify_all();
    // With nothing returned yet, hand-overs 1 to 3 come back at once without a block, and the 4th
    // waits for a spare.
    if (!spare.empty() || out >= kBlocks) changed.wait(lock, [&] { return !spare.empty(); });
    ok = !failed;
    if (spare.empty()) return {};
    auto empty = std::move(spare.back());
    spare.pop_back();
    return empty;
  }

  bool finish(std::vector<unsigned char> last) {
    {
      std::lock_guard lock(mutex);
      if (!last.empty()) {
        full.push_back(std::move(last));
        ++out;
      }
      closing = true;
    }
    changed.notify_all();
    thread.join();
    // The join has ended the thread, so this read needs no lock.
    return !failed;
  }
};

BlockStream::BlockStream(Consumer consume) : consume_(std::move(consume)) { block_.reserve(kBlock); }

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
  if (!worker_) worker_ = std::make_unique<Worker>(consume_);
  bool ok = true;
  block_ = worker_->swap(std::move(block_), ok);
  block_.reserve(kBlock);
  return ok;
}

bool BlockStream::finish() {
  if (worker_) {
    if (!worker_->finish(failed_ ? std::vector<unsigned char>() : std::move(block_))) failed_ = true;
    worker_.reset();
  } else if (!block_.empty() && !failed_) {
    if (!consume_(block_.data(), block_.size())) failed_ = true;
  }
  block_.clear();
  return !failed_;
}

}  // namespace launcher::install
