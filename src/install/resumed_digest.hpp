#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "install/error.hpp"
#include "install/hash.hpp"

namespace launcher::install {

// The digest of a resumed partial file. The part already on disk is read back and hashed on a
// thread of its own while the rest is received and written, so the response is never held up
// by it. New blocks offered while that thread is still behind are not kept in memory: it reads
// them back from the file once they are written, then takes the blocks themselves from where it
// has caught up. When the response comes faster than the hasher goes, offer() waits instead:
// the response would end first anyway.
class ResumedDigest {
 public:
  // Hashes the first `on_disk` bytes of `partial`, then what is written after them, into
  // `hasher`, which is this object's until finish(). `total`: the file's expected size.
  ResumedDigest(const std::filesystem::path& partial, std::uint64_t on_disk, std::uint64_t total, Sha256& hasher,
                const std::atomic<bool>& cancel);
  ~ResumedDigest();
  ResumedDigest(const ResumedDigest&) = delete;
  ResumedDigest& operator=(const ResumedDigest&) = delete;

  // The next block of the response, in order, always from one thread at a time.
  void offer(const unsigned char* data, std::size_t size);
  // The file now holds `length` bytes.
  void written(std::uint64_t length);
  // Nothing more will be written (a write failed): the reading back stops where the file ends.
  void abandon();
  // Bytes from the start of the file that are hashed and need not stay in the page cache.
  std::uint64_t hashed() const { return hashed_.load(std::memory_order_relaxed); }
  // Once every block is offered and written (or writing has stopped): ends the thread. The
  // hasher then holds the digest of the whole file; an error when the file could not be read
  // back to its end, or on cancel.
  Result<void> finish();

 private:
  void run(std::filesystem::path partial);
  bool hold_back() const;  // under the lock

  Sha256& hasher_;
  const std::atomic<bool>& cancel_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const std::uint64_t on_disk_;
  const std::uint64_t total_;
  std::uint64_t read_ = 0;     // bytes read back and hashed
  std::uint64_t offered_;      // end of the blocks offered
  std::uint64_t length_;       // bytes in the file
  bool caught_up_ = false;     // blocks go into the hasher as they are offered
  bool closing_ = false;
  bool stopped_ = false;       // the thread has ended
  bool holding_ = false;       // offer() waits for the hasher to catch up
  std::optional<Error> error_;
  std::atomic<std::uint64_t> hashed_{0};
  std::thread thread_;
};

}  // namespace launcher::install
