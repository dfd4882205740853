/*
 * Builds ZIP archives byte by byte and checks which ones unpack_setup_program() accepts.
 * zip_archive() writes a local header with its data and a directory record for each ZipEntry, then
 * appends the directory and the end record; the stated fields let a test put a false size or
 * checksum in both places. One test expects the program back unchanged, the other a fitting error
 * and an empty output folder for each bad archive.
 */
#include "update/zip.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include "signing.hpp"
#include "support/temp_dir.hpp"

namespace launcher::update {
namespace {

namespace fs = std::filesystem;
using testing::slurp;
using testing::spill;

// One entry of a ZIP archive written by the test, with every field it may want to lie about.
struct ZipEntry {
  std::string name = "duskhollow-2.0.0-setup.exe";
  std::string data = std::string(100000, 'x') + "the setup program";
  bool deflate = true;
  // The high byte names the system that made the entry; with 3 the upper half of attributes is a
  // Unix mode, hence the shift by 16 below.
  std::uint16_t made_by = 3 << 8 | 30;       // Unix
  std::uint32_t attributes = 0100644u << 16;  // a regular file
  std::uint16_t flags = 0;
  // If set, written in place of the true value, while the data stays as it is.
  std::optional<std::uint32_t> stated_size = {};
  std::optional<std::uint32_t> stated_crc = {};
};

// Lowest byte first, as ZIP wants it; bits above the low 16 are dropped.
void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>(v >> 8 & 0xff);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

std::string raw_deflate(const std::string& data) {
  z_stream z{};
  // Negative window bits give bare deflate data without the zlib header and trailer, which is the
  // form ZIP stores.
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound() makes the buffer big enough for one call with Z_FINISH to end the stream;
  // resize() then cuts the unused rest.
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string zip_archive(const std::vector<ZipEntry>& entries) {
  std::string body, directory;
  for (const ZipEntry& e : entries) {
    std::string packed = e.deflate ? raw_deflate(e.data) : e.data;
    auto crc = e.stated_crc.value_or(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    auto size = e.stated_size.value_or(static_cast<std::uint32_t>(e.data.size()));
    std::uint16_t method = e.deflate ? 8 : 0;
    // Taken before the local header is appended: the directory points to where that header starts.
    auto offset = static_cast<std::uint32_t>(body.size());
    put32(body, 0x04034b50);
    put16(body, 20), put16(body, e.flags), put16(body, method), put16(body, 0), put16(body, 0x21);
    put32(body, crc), put32(body, static_cast<std::uint32_t>(packed.size())), put32(body, size);
    put16(body, static_cast<std::uint32_t>(e.name.size())), put16(body, 0);
    body += e.name + packed;
    put32(directory, 0x02014b50);
    put16(directory, e.made_by), put16(directory, 20), put16(directory, e.flags), put16(directory, method);
    put16(directory, 0), put16(directory, 0x21);
    put32(directory, crc), put32(directory, static_cast<std::uint32_t>(packed.size())), put32(directory, size);
    put16(directory, static_cast<std::uint32_t>(e.name.size())), put16(directory, 0), put16(directory, 0);
    put16(directory, 0), put16(directory, 0), put32(directory, e.attributes), put32(directory, offset);
    directory += e.name;
  }
  std::string end;
  put32(end, 0x06054b50);
  put16(end, 0), put16(end, 0);
  put16(end, static_cast<std::uint32_t>(entries.size())), put16(end, static_cast<std::uint32_t>(entries.size()));
  // The directory's size, then where it starts, which is the length of body, as it follows
  // directly.
  put32(end, static_cast<std::uint32_t>(directory.size())), put32(end, static_cast<std::uint32_t>(body.size()));
  put16(end, 0);
  return body + directory + end;
}

TEST(ZipUpdate, UnpacksTheOneSetupProgramUnderItsOwnName) {
  for (bool deflate : {true, false}) {
    testing::TempDir dir;
    ZipEntry entry{.deflate = deflate};
    spill(dir / "update", zip_archive({entry}));
    ASSERT_TRUE(looks_like_zip(dir / "update"));
    auto setup = unpack_setup_program(dir / "update", dir.path(), 1 << 20);
    ASSERT_TRUE(setup) << setup.error().detail;
    EXPECT_EQ(setup->parent_path(), dir.path());
    EXPECT_EQ(setup->extension(), ".exe");
    EXPECT_EQ(slurp(*setup), entry.data) << "deflated " << deflate;
  }
}

TEST(ZipUpdate, RefusesWhatIsNotExactlyOnePlainProgramAndLeavesNothing) {
  ZipEntry good;
  // 0120000 is the Unix type of a symbolic link; the entry's data is the target.
  ZipEntry link{.data = "/usr/bin/something", .deflate = false, .attributes = 0120777u << 16};
  ZipEntry bomb{.data = std::string(4 << 20, '\0'), .stated_size = 1000};  // lies about its size
  // Stored data has the same length packed and unpacked, but here 100017 stands against 5.
  ZipEntry stated_short{.deflate = false, .stated_size = 5};
  std::string whole = zip_archive({good});
  // A made_by of 20 has a zero high byte, so its attributes are DOS ones, where 0x10 marks a
  // folder. The limit for these cases is 1 << 20, the 1048576 in one of the messages.
  struct Case {
    const char* what;
    std::string archive;
    std::string says;
  } cases[] = {
      {"two programs", zip_archive({good, ZipEntry{.name = "other.exe"}}), "holds 2 entries"},
      {"a path", zip_archive({ZipEntry{.name = "bin/setup.exe"}}), "not one program without a folder"},
      {"a climbing path", zip_archive({ZipEntry{.name = "..\\setup.exe"}}), "not one program without a folder"},
      {"a drive", zip_archive({ZipEntry{.name = "C:setup.exe"}}), "not one program without a folder"},
      {"not a program", zip_archive({ZipEntry{.name = "readme.txt"}}), "not one program"},
      {"a link", zip_archive({link}), "a link"},
      {"a folder entry by its attributes", zip_archive({ZipEntry{.made_by = 20, .attributes = 0x10}}), "a link or a folder"},
      {"encryption", zip_archive({ZipEntry{.flags = 1}}), "encrypted"},
      {"a bomb that states less", zip_archive({bomb}), "more than it states"},
      {"a stored entry of two sizes", zip_archive({stated_short}), "two sizes"},
      {"more than the limit", zip_archive({ZipEntry{.data = std::string(2 << 20, 'a')}}), "more than 1048576"},
      {"a wrong checksum", zip_archive({ZipEntry{.stated_crc = 1234}}), "checksum"},
      {"no entry", zip_archive({}), "holds 0 entries"},
      {"cut short", whole.substr(0, whole.size() - 10), "end record"},
      {"not a ZIP", "MZ and a program", "not a ZIP archive"},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    // The archive lies beside out, not in it, so whatever is found in out was left by the
    // unpacking.
    fs::create_directory(dir / "out");
    spill(dir / "update", c.archive);
    auto setup = unpack_setup_program(dir / "update", dir / "out", 1 << 20);
    ASSERT_FALSE(setup) << c.what;
    EXPECT_EQ(setup.error().code, Code::Text) << c.what;
    EXPECT_NE(setup.error().detail.find(c.says), std::string::npos) << c.what << ": " << setup.error().detail;
    EXPECT_TRUE(fs::is_empty(dir / "out")) << c.what;
  }
}

}  // namespace
}  // namespace launcher::update
