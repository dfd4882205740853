/*
 * Checks how a manifest and its file entries are read from JSON, and how an entry's path turns
 * into a place on disk or a download address. Small helpers paste raw JSON text together, so a
 * test can put a malformed number, a repeated key or a missing field before the reader. Refusals
 * are compared word for word, first straight from the reader and then through the argument layer
 * that wraps its message. The path tests create no files; they look at what is resolved or refused
 * under a given root.
 */
#include "install/manifest.hpp"

#include <gtest/gtest.h>

#include "platform/files.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"

#include "install/paths.hpp"
#include "install/transfer.hpp"
#include "lib/args.hpp"

namespace launcher::install {
namespace {

// Sixty-four characters, the length of a SHA-256 in hex. The parentheses matter: with braces this
// would be a list of two characters.
const std::string kSha(64, 'a');

Json parse(std::string_view text) { return parse_json(text).value(); }

// The size is pasted in as text, not as a number, so `-1`, `1.5` or `1e3` reach the reader in the
// spelling under test.
std::string entry_text(std::string_view size = "3") {
  return R"({"path":"Data/a.MPQ","size":)" + std::string(size) + R"(,"sha256":")" + kSha + R"("})";
}

// `files` is raw JSON too, so a test may pass an object where a list belongs. The text starts with
// the brace, which the refusal cases rely on when they insert a field at index 1.
std::string manifest_text(std::string_view files) {
  return R"({"version":"1","executable":"Game.exe","files":)" + std::string(files) +
         R"(,"baseUrl":"http://h/","realmlist":"realm"})";
}

TEST(ManifestReader, ReadsObjectAndArrayForms) {
  auto m = read_manifest(parse(manifest_text("[" + entry_text() + "]")));
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->version, "1");
  EXPECT_EQ(m->base_url, "http://h/");
  EXPECT_TRUE(m->config.empty());
  ASSERT_EQ(m->files.size(), 1u);
  EXPECT_EQ(m->files[0].size, 3u);
  EXPECT_FALSE(m->files[0].url);

  // The array form goes by position: version, executable, files, base URL, realmlist, config; an
  // entry is path, size, sha256, url. The null url has to read as no url, or the files would
  // differ from those of the object form.
  auto a = read_manifest(parse(R"(["1","Game.exe",[["Data/a.MPQ",3,")" + kSha +
                               R"(",null]],"http://h/","realm",{"b":"2","a":"1"}])"));
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->files, m->files);
  EXPECT_EQ((std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}}), a->config);
}

TEST(ManifestReader, KeepsAnEntrysOwnUrlAndSizesUpTo64Bits) {
  // The keys come in another order than they are written back, `extra` is unknown and has to be
  // ignored, and the size is 2^64 - 1, which a signed or floating-point reading would not keep.
  auto e = read_file_entry(parse(R"({"url":"https://cdn/x","sha256":"s","size":18446744073709551615,"path":"p","extra":1})"));
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ(e->url, "https://cdn/x");
  EXPECT_EQ(e->size, UINT64_MAX);
  EXPECT_EQ(file_entry_json(*e).dump(), R"({"path":"p","size":18446744073709551615,"sha256":"s","url":"https://cdn/x"})");
  // Without a url the key is left out, not written as null.
  EXPECT_EQ(file_entry_json({"p", 0, "s", std::nullopt}).dump(), R"({"path":"p","size":0,"sha256":"s"})");
}

struct Refused {
  std::string text;
  std::string error;
};

TEST(ManifestReader, RefusesWithTheReadersDescription) {
  // `replace(1, 0, ...)` inserts right after the opening brace, so the field that manifest_text
  // writes later becomes the duplicate. A number with a point or an exponent counts as floating
  // point even when it is whole: 1e3 is reported as 1000.0. In the last case both sizes are valid
  // alone, but 2^64 - 1 plus 1 would wrap to 0.
  const std::vector<Refused> cases{
      {R"({"version":"1","executable":"e","realmlist":"r"})", "missing field `files`"},
      {R"({"executable":"e"})", "missing field `version`"},
      {manifest_text("[]").replace(1, 0, R"("realmlist":"x",)"), "duplicate field `realmlist`"},
      {manifest_text(R"([{"path":"p","size":1}])"), "missing field `sha256`"},
      {manifest_text(R"([{"path":"p","path":"q","size":1,"sha256":"s"}])"), "duplicate field `path`"},
      {manifest_text("[" + entry_text("-1") + "]"), "invalid value: integer `-1`, expected u64"},
      {manifest_text("[" + entry_text("1.5") + "]"), "invalid type: floating point `1.5`, expected u64"},
      {manifest_text("[" + entry_text("1.0") + "]"), "invalid type: floating point `1.0`, expected u64"},
      {manifest_text("[" + entry_text("1e3") + "]"), "invalid type: floating point `1000.0`, expected u64"},
      {manifest_text("[]").replace(1, 0, R"("config":{"a":1},)"), "invalid type: integer `1`, expected a string"},
      {manifest_text(R"({})"), "invalid type: map, expected a sequence"},
      {R"("text")", "invalid type: string \"text\", expected struct Manifest"},
      {R"(["1","e",[],"b"])", "invalid length 4, expected struct Manifest with 6 elements"},
      {R"(["1","e",[],"b","r",{},7])", "invalid length, expected fewer elements in array"},
      {manifest_text("[" + entry_text("18446744073709551615") + "," + entry_text("1") + "]"),
       "invalid value: file sizes add up past u64"},
  };
  for (const auto& c : cases) {
    auto m = read_manifest(parse(c.text));
    ASSERT_FALSE(m) << c.text;
    EXPECT_EQ(m.error().detail, c.error) << c.text;
  }
}

TEST(ManifestReader, GoesThroughTheArgumentErrorText) {
  Json args = parse(R"({"manifest":{"version":"1"}})");
  ArgReader in("game_check", args);
  auto m = in.required("manifest", read_manifest);
  ASSERT_FALSE(m);
  // The version is there, so `executable` is the first field found missing. The reader's own words
  // come last, after the names of the argument and the command.
  EXPECT_EQ(m.error().answer(), "invalid args `manifest` for command `game_check`: missing field `executable`");
}

TEST(ClientPath, ResolvesOnlyInsideTheFolder) {
  const std::filesystem::path root = "/games/dh";
  for (auto ok : {"Data/a.MPQ", "Data//a.MPQ", "Data/./a.MPQ", "Data/a.MPQ/", ".hidden/x", "a..b"}) {
    auto p = resolve_client_path(root, ok);
    ASSERT_TRUE(p) << ok;
    EXPECT_EQ(p->lexically_relative(root).begin()->string() == "..", false) << ok;
  }
  EXPECT_EQ(*resolve_client_path(root, "Data//a.MPQ"), root / "Data" / "a.MPQ");
  // Paths compare element by element, and a trailing slash would leave an empty last element, so
  // this holds only if the slash is dropped.
  EXPECT_EQ(*resolve_client_path(root, "Data/a.MPQ/"), root / "Data" / "a.MPQ");
  // `Data/../game.exe` would still end inside the folder, yet it is refused: a `..` segment is not
  // weighed by where it leads. A leading `./` is refused as well, though `Data/./a.MPQ` is
  // accepted.
  for (auto bad : {"", "./game.exe", "/game.exe", "Data/../game.exe", "..", "C:/game.exe", "Data\\a.MPQ", "a:b",
                   "Data/.."}) {
    EXPECT_FALSE(resolve_client_path(root, bad)) << bad;
  }
  // The length is given because a plain literal would end at the NUL and pass as the valid name
  // `a`.
  EXPECT_FALSE(resolve_client_path(root, std::string_view("a\0b", 3)));
}

// Names that Windows would not keep as themselves (a device; a name the system strips) are not
// client files there; drive letters and backslashes are refused everywhere above. Non-ASCII
// folders resolve to exactly their names.
TEST(ClientPath, NamesWindowsCannotHold) {
  const auto root = platform::utf8_path(testing::absolute_text("/games/dh"));
  // The flag is the answer on Windows; elsewhere each row has to resolve. A device name counts in
  // any case, with an extension and as a folder, while COM0 and CONSOLE are ordinary names.
  const std::pair<const char*, bool> rows[] = {
      {"CON", false},           {"Data/con", false},       {"aux.txt", false},        {"Data/NUL.MPQ", false},
      {"COM1", false},          {"lpt9.log", false},       {"Data/a.MPQ.", false},    {"Data/a.MPQ ", false},
      {"Data./a.MPQ", false},   {"CON .txt", false},       {"COM0", true},            {"CONSOLE", true},
      {"Data/con.d/a", false},   {"Données/Été.MPQ", true}, {"日本/ゲーム.MPQ", true}, {"a..b", true},
      {"Data/cone/a", true},
  };
  for (const auto& [path, on_windows] : rows) {
    EXPECT_EQ(resolve_client_path(root, path).has_value(), testing::kWindows ? on_windows : true) << path;
  }
  auto sep = std::string(1, static_cast<char>(std::filesystem::path::preferred_separator));
  EXPECT_EQ(platform::path_text(*resolve_client_path(root, "Données/Été.MPQ")),
            platform::path_text(std::filesystem::path(root).make_preferred()) + sep + "Données" + sep + "Été.MPQ");
  for (auto drive : {"C:/game.exe", "C:game.exe", "c:\\game.exe", "\\\\server\\share\\x", "Data\\a.MPQ"}) {
    EXPECT_FALSE(resolve_client_path(root, drive)) << drive;
  }
}

TEST(FileUrl, EncodesEachSegmentByteWise) {
  FileEntry e{"Data/My File+1 é~.MPQ", 1, kSha, std::nullopt};
  // A space becomes %20, the plus %2B and é its two UTF-8 bytes C3 A9; the slash between segments
  // and the tilde stay.
  EXPECT_EQ(file_url("http://h/c/", e), "http://h/c/Data/My%20File%2B1%20%C3%A9~.MPQ");
  // The base is joined as it stands: without a final slash, `c` and `a b` run together as
  // `ca%20b`.
  EXPECT_EQ(file_url("http://h/c", {"a b", 1, kSha, std::nullopt}), "http://h/ca%20b");
  // An entry's own url is taken verbatim, with neither the base nor the path added to it.
  e.url = "https://cdn/exact?x=1";
  EXPECT_EQ(file_url("http://h/", e), "https://cdn/exact?x=1");
}

}  // namespace
}  // namespace launcher::install
