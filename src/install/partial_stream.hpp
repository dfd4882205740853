#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "install/block_stream.hpp"
#include "install/error.hpp"
#include "install/hash.hpp"
#include "platform/files.hpp"

namespace launcher::install {

// A new partial file written from the start and hashed while it is written, each on a thread
// of its own, as a download's body is: the file assembled from pieces costs no second read.
class PartialStream {
 public:
  // Creates (or empties) the partial file.
  static Result<std::unique_ptr<PartialStream>> create(const std::filesystem::path& partial);
  ~PartialStream();
  PartialStream(const PartialStream&) = delete;
  PartialStream& operator=(const PartialStream&) = delete;

  // False once writing has failed; error() then tells why.
  bool push(const void* data, std::size_t size);
  // Bytes handed over so far.
  std::uint64_t position() const { return position_; }
  // Writes what is queued and closes the file; every byte pushed is then in it.
  Result<void> close();
  // The digest of everything pushed; only after a successful close.
  std::string digest() { return hasher_.hex_digest(); }

 private:
  explicit PartialStream(platform::UniqueFile file, std::filesystem::path path);
  bool write(const unsigned char* data, std::size_t size);

  platform::UniqueFile file_;
  std::filesystem::path path_;  // named in its errors
  platform::WrittenPages pages_;
  Sha256 hasher_;
  std::uint64_t position_ = 0;
  std::uint64_t released_ = 0;
  std::uint64_t length_ = 0;  // bytes in the file; the writing thread's until finished
  std::optional<Error> write_error_;
  BlockStream stream_;
};

}  // namespace launcher::install
