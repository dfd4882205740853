/*
 * Builds a manifest from a folder on disk and prints it as JSON. The arguments are parsed first,
 * then the folder is walked into one sorted list of paths that the later steps share: the
 * executable is looked up in it, chunk lists are written for it on request, and each file in it is
 * hashed. The manifest goes to standard output only at the very end, so a run that stops on an
 * error prints its problem to standard error and no partial manifest.
 */
#include "install/manifest_tool.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>

#include "install/chunk_list.hpp"
#include "install/chunk_list_file.hpp"
#include "install/hash.hpp"
#include "install/manifest.hpp"
#include "install/paths.hpp"
#include "base/json.hpp"
#include "base/text.hpp"
#include "platform/files.hpp"

namespace launcher::install {
namespace {

namespace fs = std::filesystem;

struct Options {
  fs::path dir;
  // Optional, so that parse can tell an option left out from one given as empty text.
  std::optional<std::string> base_url, version, executable, realmlist;
  std::map<std::string, std::string> config;
  bool chunk_lists = false;
  std::uint32_t chunk_average = kDefaultChunkAverage;
};

std::optional<std::uint32_t> parse_u32(const std::string& text) {
  std::uint32_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The whole text must be digits: "16384k" stops before its end and is refused, as are empty text
  // and a number past 32 bits.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

int usage(const std::string& problem) {
  std::cerr << "duskhollowctl manifest: " << problem << "\n"
            << "usage: duskhollowctl manifest DIR --base-url URL --version V --executable PATH --realmlist HOST"
               " [--config KEY=VALUE]... [--chunk-lists [--chunk-average BYTES]]\n";
  return 2;
}

Result<Options> parse(const std::vector<std::string>& args) {
  Options out;
  bool have_dir = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!arg.starts_with("--")) {
      if (have_dir) return std::unexpected(Error::argument("more than one DIR: " + arg));
      out.dir = platform::utf8_path(arg);
      have_dir = true;
      continue;
    }
    if (arg == "--chunk-lists") {
      out.chunk_lists = true;
      continue;
    }
    if (i + 1 >= args.size()) return std::unexpected(Error::argument(arg + " needs a value"));
    // The next argument is taken as the value whatever it looks like, even with leading dashes,
    // and the loop then passes over it. A repeated --version keeps the last value.
    const std::string& value = args[++i];
    if (arg == "--base-url") out.base_url = value;
    else if (arg == "--version") out.version = value;
    else if (arg == "--executable") out.executable = value;
    else if (arg == "--realmlist") out.realmlist = value;
    else if (arg == "--chunk-average") {
      auto n = parse_u32(value);
      if (!n || !usable_params(ChunkParams::with_average(*n))) {
        return std::unexpected(Error::argument("--chunk-average wants a power of two from 16384 to 16777216, not " + value));
      }
      out.chunk_average = *n;
    }
    else if (arg == "--config") {
      // Only the first "=" divides: "a=b=c" sets `a` to "b=c" and "a=" sets it to empty text, but
      // "=b" has no key and is refused.
      auto eq = value.find('=');
      if (eq == std::string::npos || eq == 0) return std::unexpected(Error::argument("--config wants KEY=VALUE, not " + value));
      out.config[value.substr(0, eq)] = value.substr(eq + 1);
    } else {
      return std::unexpected(Error::argument("unknown option " + arg));
    }
  }
  if (!have_dir) return std::unexpected(Error::argument("missing DIR"));
  if (!out.base_url || !out.version || !out.executable || !out.realmlist) {
    return std::unexpected(Error::argument("--base-url, --version, --executable and --realmlist are required"));
  }
  return out;
}

// A chunk list we wrote earlier beside one of the files: published, but not part of the client.
bool is_chunk_list(const fs::path& dir, const std::string& path, const std::vector<std::string>& paths) {
  if (!path.ends_with(kChunkListSuffix)) return false;
  std::string file = path.substr(0, path.size() - kChunkListSuffix.size());
  // `paths` must be sorted and still hold everything found. "data.bin.chunks" counts as a list
  // only when "data.bin" is there too and the content starts with the marker; otherwise it stays a
  // client file.
  if (!std::binary_search(paths.begin(), paths.end(), file)) return false;
  std::ifstream in(*resolve_client_path(dir, path), std::ios::binary);
  std::array<char, 8> magic{};
  return in.read(magic.data(), magic.size()) && std::string_view(magic.data(), magic.size()) == "DHCHUNKS";
}

// Writes `<file>.chunks` beside each file, each in one piece.
int write_chunk_lists(const fs::path& dir, const std::vector<std::string>& paths, std::uint32_t average) {
  for (const auto& path : paths) {
    // Dereferenced unchecked because list_files lets through only paths that resolve.
    auto full = *resolve_client_path(dir, path);
    auto list = chunk_list_of(full, ChunkParams::with_average(average));
    fs::path target = full;
    target += std::string(kChunkListSuffix);
    Result<void> written;
    // Published: the web server reads it, whoever it runs as.
    if (list) written = platform::write_file_atomic(target, encode_chunk_list(*list), platform::FileAccess::Shared);
    // A list that could not be made leaves `written` at its default, success, so both are tested
    // and `list` decides whose error is printed. The first failure ends the loop; lists already
    // written stay.
    if (!list || !written) {
      std::cerr << "duskhollowctl manifest: " << path << kChunkListSuffix << ": "
                << (list ? written.error().system.message() : list.error().detail) << "\n";
      return 1;
    }
  }
  return 0;
}

// Regular files under `dir` as manifest paths, sorted byte-wise so the output is stable.
Result<std::vector<std::string>> list_files(const fs::path& dir) {
  std::vector<std::string> paths;
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    // is_regular_file looks through a link at its target, so links need the second test to be left
    // out.
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    auto rel = it->path().lexically_relative(dir).generic_u8string();
    std::string text(rel.begin(), rel.end());
    // One unusable name ends the run; skipping it would give a manifest that silently lacks a
    // file.
    if (!valid_utf8(text) || !resolve_client_path(dir, text)) return std::unexpected(Error::argument("unusable file name: " + text));
    paths.push_back(std::move(text));
  }
  if (ec) return std::unexpected(Error::disk(dir, ec));
  // Sorted before the filter below, whose binary search relies on it. Filtering into a second
  // vector keeps that order and leaves the full list intact meanwhile.
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> files;
  for (const auto& path : paths) {
    if (!is_chunk_list(dir, path, paths)) files.push_back(path);
  }
  return files;
}

// The executable as the launcher will look it up: one of the listed files, named exactly.
// A leading "./" is only a way of writing the same name.
Result<std::string> settle_executable(const std::string& given, const std::vector<std::string>& paths) {
  std::string_view name = given;
  while (name.starts_with("./")) name.remove_prefix(2);
  auto relative = client_relative(name);
  if (!relative) return std::unexpected(Error::argument("--executable " + given + " is not a path inside the client folder"));
  if (std::binary_search(paths.begin(), paths.end(), *relative)) return *relative;
  // Reached only without an exact match. The search that ignores case never accepts a name; it
  // only lets the refusal say which file was nearly meant.
  auto low = ascii_lower(*relative);
  for (const auto& path : paths) {
    if (ascii_lower(path) == low) return std::unexpected(Error::argument("--executable " + given + " differs in letter case from the file " + path));
  }
  return std::unexpected(Error::argument("--executable " + given + " is not among the client's files"));
}

}  // namespace

int manifest_main(const std::vector<std::string>& args) {
  auto options = parse(args);
  if (!options) return usage(options.error().detail);
  auto paths = list_files(options->dir);
  if (!paths) {
    std::cerr << "duskhollowctl manifest: " << paths.error().detail << "\n";
    return 1;
  }
  // Settled before anything is written, so a wrong --executable leaves the folder as it was.
  auto executable = settle_executable(*options->executable, *paths);
  if (!executable) return usage(executable.error().detail);
  if (options->chunk_lists) {
    if (int failed = write_chunk_lists(options->dir, *paths, options->chunk_average)) return failed;
  }
  Json files = Json::array();
  for (const auto& path : *paths) {
    auto full = *resolve_client_path(options->dir, path);
    auto digest = hash_file(full);
    if (!digest) {
      std::cerr << "duskhollowctl manifest: " << path << ": " << digest.error().detail << "\n";
      return 1;
    }
    std::error_code ec;
    auto size = fs::file_size(full, ec);
    // No url of its own: the file's location then follows from baseUrl and the path.
    files.push_back(file_entry_json({path, size, *digest, std::nullopt}));
  }
  Json out = Json::object();
  out["version"] = *options->version;
  out["executable"] = *executable;
  out["files"] = std::move(files);
  out["baseUrl"] = *options->base_url;
  out["realmlist"] = *options->realmlist;
  out["config"] = options->config;
  // File paths were checked as UTF-8, but option text was not: `replace` puts a substitute
  // character for bad bytes, where dump would by default throw.
  std::cout << out.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
  return 0;
}

}  // namespace launcher::install
