#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace launcher::install {

// Hands a stream of bytes to each consumer in blocks of kBlock, every consumer on a thread of
// its own, so that receiving a file overlaps with writing it and with hashing it, and the two
// overlap each other. A stream that never fills one block is consumed on the caller's thread by
// finish() and costs no thread.
class BlockStream {
 public:
  static constexpr std::size_t kBlock = 1'048'576;
  // Returns false when a block could not be taken; the rest of the stream is then dropped.
  using Consumer = std::function<bool(const unsigned char* data, std::size_t size)>;

  explicit BlockStream(std::vector<Consumer> consumers);
  ~BlockStream();
  BlockStream(const BlockStream&) = delete;
  BlockStream& operator=(const BlockStream&) = delete;

  // Copies the bytes; waits only while the slowest consumer is several blocks behind. False
  // once a block has failed.
  bool push(const void* data, std::size_t size);
  // Consumes what is left and ends the threads. False when any block failed.
  bool finish();

 private:
  struct Workers;
  bool hand_over();

  std::vector<Consumer> consumers_;
  std::vector<unsigned char> block_;
  std::unique_ptr<Workers> workers_;
  bool failed_ = false;
};

}  // namespace launcher::install
