/*
 * Hands each pushed block to a BlockStream with two consumers, one writing the file and one
 * hashing. Calls go push, close, digest: close finishes the stream first, since until then the
 * file and `length_` belong to the writing side.
 */
#include "install/partial_stream.hpp"

#include <cstdio>

namespace launcher::install {
namespace {

constexpr std::uint64_t kReleaseStep = 8u << 20;

}  // namespace

Result<std::unique_ptr<PartialStream>> PartialStream::create(const std::filesystem::path& partial) {
  auto file = platform::open_own_file(partial, "wb");
  if (!file) return std::unexpected(last_system_error(partial));
  std::setvbuf(file.get(), nullptr, _IONBF, 0);  // whole blocks go straight to the file
  return std::unique_ptr<PartialStream>(new PartialStream(std::move(file), partial));
}

// Members are initialised in declaration order: `stream_` comes last in the class, so what its
// callbacks use exists before it and outlives it.
PartialStream::PartialStream(platform::UniqueFile file, std::filesystem::path path)
    : file_(std::move(file)),
      path_(std::move(path)),
      pages_(file_.get()),
      stream_({[this](const unsigned char* data, std::size_t size) { return write(data, size); },
               [this](const unsigned char* data, std::size_t size) {
                 hasher_.update(data, size);
                 return true;
               }}) {}

PartialStream::~PartialStream() { (void)close(); }

bool PartialStream::push(const void* data, std::size_t size) {
  if (!stream_.push(data, size)) return false;
  position_ += size;
  // Written pages are let go beside the pushing, as a download does.
  if (position_ - released_ >= kReleaseStep) {
    // With pushes of 1 MiB this runs on every eighth.
    pages_.release(position_);
    released_ = position_;
  }
  return true;
}

Result<void> PartialStream::close() {
  // The destructor closes again after an explicit close; with the file gone, that does nothing.
  if (!file_) return {};
  bool written = stream_.finish();
  bool ok = std::fflush(file_.get()) == 0;
  // Taken before fclose, which may overwrite the system's error.
  Error error = last_system_error(path_);
  if (ok) pages_.release(length_);
  ok = std::fclose(file_.release()) == 0 && ok;
  if (!written) return std::unexpected(write_error_.value_or(Error::disk("cannot write the partial file")));
  if (!ok) return std::unexpected(error);
  return {};
}

bool PartialStream::write(const unsigned char* data, std::size_t size) {
  if (std::fwrite(data, 1, size, file_.get()) != size) {
    write_error_ = last_system_error(path_);
    return false;
  }
  length_ += size;
  return true;
}

}  // namespace launcher::install
