/*
 * Unpacks a ZIP update that may hold exactly one Windows program. unpack_setup_program opens the
 * archive through Reader, find_entry follows it from the end record to the directory and on to the
 * local header, and unpack then streams the data into a new file. Sizes, method and checksum come
 * from the directory; the local header serves to confirm the name and locate the data. Nothing is
 * written until those headers have passed their checks, and a file that fails while unpacking is
 * removed.
 */
#include "update/zip.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "platform/files.hpp"
#include "update/failure.hpp"

namespace launcher::update {
namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndSize = 22;
// The comment length is a 16-bit field, which bounds how far from the file's end the end record
// can begin.
constexpr std::size_t kMaxComment = 0xffff;
// The name the unpacked setup program is given in the update's own folder.
constexpr const char* kSetupName = "duskhollow-setup.exe";

std::unexpected<Error> refused(const std::string& why) { return updater_failure("the ZIP update " + why); }

// ZIP fields are little-endian and may lie at odd offsets, so they are put together byte by byte:
// 0x50 0x4b reads as 0x4b50 on any host.
std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32(const unsigned char* p) { return u16(p) | static_cast<std::uint32_t>(u16(p + 2)) << 16; }

class Reader {
 public:
  // If the file does not open or cannot be measured, size_ stays 0 and read refuses any request
  // for at least one byte.
  explicit Reader(const std::filesystem::path& path) : file_(platform::open_own_file(path, "rb")) {
    if (file_ && std::fseek(file_.get(), 0, SEEK_END) == 0) {
      long end = std::ftell(file_.get());
      if (end >= 0) size_ = static_cast<std::uint64_t>(end);
    }
  }
  bool open() const { return file_ != nullptr; }
  std::uint64_t size() const { return size_; }
  // Exactly `n` bytes at `offset`, or false.
  bool read(std::uint64_t offset, void* out, std::size_t n) {
    // Written as a subtraction so that offset + n cannot wrap. With 100 bytes in the file, 20
    // bytes at offset 90 fail because only 10 remain.
    if (offset > size_ || n > size_ - offset) return false;
    return std::fseek(file_.get(), static_cast<long>(offset), SEEK_SET) == 0 &&
           std::fread(out, 1, n, file_.get()) == n;
  }

 private:
  platform::UniqueFile file_;
  std::uint64_t size_ = 0;
};

struct Entry {
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t packed = 0;
  std::uint64_t size = 0;
  std::uint64_t data = 0;  // where the packed bytes begin
};

// The name rule: one plain file name of a program, nothing that could point elsewhere.
bool plain_program_name(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  for (unsigned char c : name) {
    // Besides separators, the colon is refused because it can name a drive. The loop variable is
    // unsigned, so bytes above 0x7f are not mistaken for control characters.
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
  }
  return name != "." && name != ".." && ascii_lower(name).ends_with(".exe");
}

// Whether the entry's attributes make it something other than a plain file.
bool not_a_plain_file(std::uint16_t made_by, std::uint32_t attributes) {
  constexpr std::uint32_t kDosDirectory = 0x10, kReparsePoint = 0x400;
  if (attributes & (kDosDirectory | kReparsePoint)) return true;
  constexpr unsigned kUnix = 3;
  if ((made_by >> 8) == kUnix) {
    // Archives made on Unix keep the file mode in the upper 16 bits. Mode 0100755 has the regular
    // type 0100000 and passes, a symbolic link's 0120000 does not, and type 0, where none was
    // recorded, is let through.
    std::uint32_t mode = attributes >> 16;
    std::uint32_t type = mode & 0170000;
    return type != 0 && type != 0100000;  // a link, a folder, a device: only regular files
  }
  return false;
}

Result<Entry> find_entry(Reader& in) {
  // The end record sits in the last 22 bytes plus at most a 64 KiB comment.
  std::uint64_t tail = std::min<std::uint64_t>(in.size(), kEndSize + kMaxComment);
  std::vector<unsigned char> end(tail);
  if (tail < kEndSize || !in.read(in.size() - tail, end.data(), end.size())) return refused("is not a ZIP archive");
  // Starts one past the last possible position because the loop decrements before it looks: with a
  // tail of 22 bytes, at begins as 1 and only offset 0 is tried.
  std::size_t at = tail - kEndSize + 1;
  bool found = false;
  while (at-- > 0) {
    // The signature could also turn up inside the comment, so the record must end exactly at the
    // end of the file: in a tail of 32 bytes, a record at 0 needs a comment length of 10.
    if (u32(&end[at]) == kEndOfDirectory && at + kEndSize + u16(&end[at + 20]) == tail) {
      found = true;
      break;
    }
  }
  if (!found) return refused("has no readable end record");
  const unsigned char* e = &end[at];
  std::uint16_t entries = u16(e + 10);
  std::uint32_t directory_size = u32(e + 12), directory_at = u32(e + 16);
  // ZIP64 archives put all-ones values in these fields and keep the real ones elsewhere. This
  // comes before the entry count, or 0xffff would be reported as 65535 entries.
  if (entries == 0xffff || directory_size == 0xffffffff || directory_at == 0xffffffff) return refused("is a ZIP64 archive");
  if (u16(e + 4) != 0 || u16(e + 6) != 0 || u16(e + 8) != entries) return refused("spans several disks");
  if (entries != 1) return refused("holds " + std::to_string(entries) + " entries, not one setup program");
  // Turns the index within the tail into a file offset. For 100000 bytes the tail is 65557, so an
  // index of 65535 gives 99978, which is 22 bytes before the end.
  std::uint64_t end_at = in.size() - tail + at;
  // Added in 64 bits, as two 32-bit values could wrap. This also bounds the buffer allocated below
  // by the file's size and ensures that the 46 fixed bytes read from it exist.
  if (std::uint64_t(directory_at) + directory_size > end_at || directory_size < kCentralHeaderSize) {
    return refused("has a damaged directory");
  }

  std::vector<unsigned char> directory(directory_size);
  if (!in.read(directory_at, directory.data(), directory.size())) return refused("has a damaged directory");
  const unsigned char* c = directory.data();
  if (u32(c) != kCentralHeader) return refused("has a damaged directory");
  std::size_t name_size = u16(c + 28), extra_size = u16(c + 30), comment_size = u16(c + 32);
  // An exact match shows that there is no second record, and keeps the name read below inside the
  // buffer: a 9-byte name without extras needs a directory of 55 bytes.
  if (kCentralHeaderSize + name_size + extra_size + comment_size != directory_size) {
    return refused("has more in its directory than one entry");
  }
  std::string name(reinterpret_cast<const char*>(c + kCentralHeaderSize), name_size);
  if (!plain_program_name(name)) return refused("holds \"" + name + "\", not one program without a folder");
  if (not_a_plain_file(u16(c + 4), u32(c + 38))) return refused("holds a link or a folder, not a program");

  Entry entry;
  entry.flags = u16(c + 8);
  entry.method = u16(c + 10);
  entry.crc = u32(c + 16);
  entry.packed = u32(c + 20);
  entry.size = u32(c + 24);
  if (entry.packed == 0xffffffff || entry.size == 0xffffffff) return refused("is a ZIP64 archive");
  // Bit 0 marks an encrypted entry and bit 6 strong encryption.
  if (entry.flags & 0x41) return refused("is encrypted");
  if (entry.method != 0 && entry.method != 8) return refused("uses compression method " + std::to_string(entry.method));

  std::uint32_t local_at = u32(c + 42);
  std::array<unsigned char, kLocalHeaderSize> local{};
  if (!in.read(local_at, local.data(), local.size()) || u32(local.data()) != kLocalHeader) {
    return refused("has a damaged entry");
  }
  std::size_t local_name_size = u16(&local[26]), local_extra_size = u16(&local[28]);
  std::string local_name(local_name_size, '\0');
  // Both headers must agree on the name, so the rules checked on the directory's copy hold for the
  // local one too.
  if (!in.read(local_at + kLocalHeaderSize, local_name.data(), local_name.size()) || local_name != name) {
    return refused("names its entry twice, differently");
  }
  // The lengths must come from the local header, because its extra field may differ in size from
  // the directory's.
  entry.data = std::uint64_t(local_at) + kLocalHeaderSize + local_name_size + local_extra_size;
  if (entry.data + entry.packed > directory_at) return refused("has a damaged entry");
  return entry;
}

// Unpacks the entry into `out`, never writing more than the size the archive states.
Result<void> unpack(Reader& in, const Entry& entry, std::FILE* out) {
  std::vector<unsigned char> input(1 << 16), output(1 << 16);
  std::uint64_t consumed = 0, written = 0;
  uLong crc = crc32(0, nullptr, 0);
  // Both methods send their output through here, so limit, checksum and count stay in step. The
  // limit is tested before writing: with 100 bytes stated and 90 written, a block of 20 is refused
  // whole. As written never passes entry.size, the subtraction cannot wrap.
  auto write = [&](const unsigned char* data, std::size_t n) -> Result<void> {
    if (n > entry.size - written) return refused("unpacks to more than it states");
    if (std::fwrite(data, 1, n, out) != n) return fail(Code::Disk, "updater: cannot write the setup program");
    crc = crc32(crc, data, static_cast<uInt>(n));
    written += n;
    return {};
  };

  if (entry.method == 0) {
    if (entry.packed != entry.size) return refused("has a stored entry of two sizes");
    while (consumed < entry.packed) {
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(input.size(), entry.packed - consumed));
      if (!in.read(entry.data + consumed, input.data(), n)) return refused("is cut short");
      consumed += n;
      TRY(write(input.data(), n));
    }
  } else {
    z_stream z{};
    // Negative window bits select raw deflate data, since ZIP entries carry no zlib header or
    // trailer.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return fail(Code::Unknown, "updater: cannot start unpacking");
    // Frees zlib's state on every way out of this branch, including the early returns inside TRY.
    struct End {
      z_stream* z;
      ~End() { inflateEnd(z); }
    } end{&z};
    int status = Z_OK;
    while (status != Z_STREAM_END) {
      if (z.avail_in == 0) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(input.size(), entry.packed - consumed));
        if (n == 0) return refused("is cut short");
        if (!in.read(entry.data + consumed, input.data(), n)) return refused("is cut short");
        consumed += n;
        z.next_in = input.data();
        z.avail_in = static_cast<uInt>(n);
      }
      z.next_out = output.data();
      z.avail_out = static_cast<uInt>(output.size());
      status = inflate(&z, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END) return refused("does not unpack (damaged data)");
      TRY(write(output.data(), output.size() - z.avail_out));
    }
    // Input that zlib left unread does not belong to the stream: with 5000 packed bytes all read
    // and 12 left over, 4988 were used and the archive is refused.
    if (consumed - z.avail_in != entry.packed) return refused("has data after its entry's end");
  }
  // write stops output that is too long; this catches output that is too short.
  if (written != entry.size) return refused("unpacks to another size than it states");
  if (crc != entry.crc) return refused("does not unpack to its checksum");
  // Buffered bytes may reach the disk only now, so a full disk can show here although each fwrite
  // succeeded.
  if (std::fflush(out) != 0) return fail(Code::Disk, "updater: cannot write the setup program");
  return {};
}

}  // namespace

// A file shorter than four bytes answers false, and so does an empty archive, which begins with
// its end record.
bool looks_like_zip(const std::filesystem::path& file) {
  Reader in(file);
  std::array<unsigned char, 4> magic{};
  return in.open() && in.read(0, magic.data(), magic.size()) && u32(magic.data()) == kLocalHeader;
}

Result<std::filesystem::path> unpack_setup_program(const std::filesystem::path& zip, const std::filesystem::path& folder,
                                                   std::uint64_t limit) {
  Reader in(zip);
  if (!in.open()) return fail(Code::Disk, "updater: cannot open the ZIP update");
  Entry entry = TRY(find_entry(in));
  // Tests the stated size before a file is made. As unpack never writes more than that size, the
  // limit holds for the real output too.
  if (entry.size > limit) {
    return refused("holds " + std::to_string(entry.size) + " bytes, more than " + std::to_string(limit));
  }
  auto target = folder / kSetupName;
  // The "x" mode demands a new file. If the target already exists, the function returns here,
  // before the removal below could delete it.
  platform::UniqueFile out = platform::open_own_file(target, "wbx");
  if (!out) return fail(Code::Disk, "updater: cannot make " + platform::path_text(target));
  auto unpacked = unpack(in, entry, out.get());
  // Closed before the removal, since Windows may refuse to delete an open file, and before the
  // path is handed to the caller.
  out.reset();
  if (!unpacked) {
    // A failed removal is dropped so that the caller gets the reason the unpacking failed.
    std::error_code ignored;
    std::filesystem::remove(target, ignored);
    return std::unexpected(unpacked.error());
  }
  return target;
}

}  // namespace launcher::update
