#include "install/sync.hpp"

#include <algorithm>
#include <map>
#include <unordered_set>
#include <vector>

#include "install/check.hpp"
#include "install/chunk_update.hpp"
#include "install/error.hpp"
#include "base/log.hpp"
#include "platform/files.hpp"
#include "install/hash.hpp"
#include "install/paths.hpp"
#include "install/progress.hpp"
#include "install/records.hpp"
#include "install/stray.hpp"
#include "install/transfer.hpp"

namespace launcher::install {
namespace {

namespace fs = std::filesystem;
using Outcome = Result<void>;

// How far a run asks ahead of the file it is writing: requests, and bytes held in memory.
constexpr std::size_t kAheadRequests = 32;
constexpr std::uint64_t kAheadBytes = 16u << 20;


// A verdict held back until check_pass knows the total to hash. Points into the manifest, which
// must outlive the run.
struct Judged {
  const FileEntry* entry;
  Verdict verdict;
};

struct ToHash {
  const FileEntry* entry;
  fs::path path;
};

class Run {
 public:
  Run(SyncContext& ctx, const Manifest& manifest, bool verify)
      : ctx_(ctx), manifest_(manifest), verify_(verify), sink_(ctx.progress) {}

  Outcome go() {
    for (auto step : {&Run::set_aside_strays, &Run::check_pass, &Run::hash_pass,
                      &Run::save_checked_records, &Run::check_space, &Run::download, &Run::record_downloads}) {
      if (auto r = (this->*step)(); !r) return r;
    }
    return {};
  }

 private:
  // Only a folder that holds the client's program is cleaned.
  Outcome set_aside_strays() {
    auto exe = resolve_client_path(dir_, manifest_.executable);
    if (!exe) return {};
    auto meta = platform::read_meta(*exe);
    if (!meta || !meta->regular) return {};
    auto moved = TRY(clean_stray_files(dir_, manifest_.files));
    if (!moved.empty()) sink_.send_strays(moved.size());
    return {};
  }

  // Judges every file from its metadata and the record; doubtful ones go to the hash list.
  Outcome check_pass() {
    RecordMap loaded = verify_ ? RecordMap() : load_records(records_file_);
    platform::FolderMeta folder(dir_);
    for (const auto& entry : manifest_.files) {
      auto relative = client_relative(entry.path);
      if (!relative) return std::unexpected(unsafe_entry(entry.path));
      auto meta = folder.read(*relative);
      if (!meta) {
        judged_.push_back({&entry, Verdict::Missing});
      } else if (!meta->regular || meta->size != entry.size) {
        judged_.push_back({&entry, Verdict::Different});
      } else if (auto row = loaded.find(entry.path); row != loaded.end() && row->second.sha256 == entry.sha256 &&
                                                     row->second.size == meta->size && row->second.mtime == meta->mtime) {
        judged_.push_back({&entry, Verdict::Ok});
        records_.insert(*row);
      } else {
        hash_total_ += entry.size;
        to_hash_.push_back({&entry, *resolve_client_path(dir_, *relative)});
      }
    }
    record_as_loaded_ = !loaded.empty() && to_hash_.empty() && records_.size() == loaded.size();
    for (const auto& [entry, verdict] : judged_) {
      if (verdict != Verdict::Ok) plan_.add(*entry);
      if (verdict == Verdict::Missing) missing_.insert(entry->path);
      verify_event(*entry, verdict);
    }
    return {};
  }

  Outcome hash_pass() {
    for (const auto& [entry, path] : to_hash_) {
      if (ctx_.cancel->load()) return std::unexpected(cancelled());
      auto digest = TRY(hash_file(path, ctx_.cancel.get()));
      Verdict verdict = Verdict::Ok;
      if (digest == entry->sha256) {
        // A file whose metadata can't be read now gets no row, and the next run judges it afresh.
        if (auto row = record_from_file(path, entry->sha256)) records_[entry->path] = std::move(*row);
      } else {
        verdict = Verdict::Different;
        plan_.add(*entry);
      }
      // Counted for a mismatch too, so the bytes reach hash_total_ once the list is through.
      hashed_bytes_ += entry->size;
      verify_event(*entry, verdict);
    }
    return {};
  }

  // A run that confirmed every row of the record as it stands leaves the file alone: a client of
  // tens of thousands of files would otherwise rewrite and flush megabytes on every start.
  Outcome save_checked_records() {
    if (record_as_loaded_) return {};
    return save_records_now();
  }

  Outcome save_records_now() {
    return save_records(records_file_, records_);
  }

  // The bytes still to come on one file system, and a folder of it that exists.
  struct Disk {
    fs::path folder;
    std::uint64_t to_come = 0;
  };

  // Refused before the first byte: a run that cannot fit would otherwise fail hours later. Files
  // being replaced still count whole, as the old copy stays until the new one is verified. Each
  // file weighs on the disk its folder lies on: a linked Data folder may be another one.
  Outcome check_space() {
    std::map<std::uint64_t, Disk> disks;
    std::map<fs::path, std::optional<std::pair<std::uint64_t, fs::path>>> by_folder;  // folders repeat
    for (const auto& entry : plan_.files) {
      auto destination = resolve_client_path(dir_, entry.path);
      if (!destination) continue;
      std::uint64_t to_come = entry.size - already_there(*destination, entry);
      if (to_come < entry.size) resumed_.insert(entry.path);
      if (to_come == 0) continue;
      auto [it, fresh] = by_folder.try_emplace(destination->parent_path());
      if (fresh && !(it->second = disk_of(it->first))) unknown_space(it->first);
      if (!it->second) continue;
      auto& disk = disks[it->second->first];
      if (disk.folder.empty()) disk.folder = it->second->second;
      disk.to_come += to_come;
    }
    for (const auto& [id, disk] : disks) {
      auto free = ctx_.free_space(disk.folder);
      if (!free) {
        unknown_space(disk.folder);
        continue;
      }
      if (*free >= disk.to_come) continue;
      sink_.send_space(disk.to_come, *free, plan_.files.size());
      return std::unexpected(Error::disk("not enough space in " + platform::path_text(disk.folder) + ": " +
                                         std::to_string(disk.to_come) + " bytes to download, " + std::to_string(*free) +
                                         " bytes free"));
    }
    return {};
  }

  static void unknown_space(const fs::path& folder) {
    log::info("free space of " + platform::path_text(folder) + " unknown; downloading there without a check");
  }

  // The file system a file will land on, and the closest folder of it that exists.
  static std::optional<std::pair<std::uint64_t, fs::path>> disk_of(const fs::path& parent) {
    auto folder = nearest_folder(parent);
    if (!folder) return std::nullopt;
    auto id = platform::file_system_of(*folder);
    if (!id) return std::nullopt;
    return std::pair{*id, *folder};
  }

  // The part of a file that its partial file already holds, as a resume would count it: for a
  // sparse one only the blocks it has, as the holes take space once the file is written.
  static std::uint64_t already_there(const fs::path& destination, const FileEntry& entry) {
    auto partial = partial_path(destination);
    auto meta = platform::read_meta_no_follow(partial);
    if (!meta || !meta->regular || meta->size > entry.size) return 0;
    return std::min(meta->size, platform::allocated_size(partial).value_or(0));
  }

  // The folder, or the closest folder above it that exists (the downloads make the rest).
  static std::optional<fs::path> nearest_folder(fs::path folder) {
    for (;;) {
      std::error_code ec;
      if (fs::is_directory(folder, ec)) return folder;
      // Ends the climb at a root, or when a relative path runs out: "games/client" goes to
      // "games", then to an empty path, which gives nothing.
      if (!folder.has_relative_path() || folder.parent_path() == folder) return std::nullopt;
      folder = folder.parent_path();
    }
  }

  Outcome download() {
    if (!plan_.files.empty()) {
      TRY(platform::create_install_folder(dir_));
    }
    RateLimiter limiter(ctx_.bandwidth_mib_per_s);
    limiter.counted = ctx_.metered;
    auto http = HttpClient::create(ctx_.transfer, ctx_.cancel);
    if (!http) return std::unexpected(unreachable(http.error().detail));
    if (limiter.enabled) (*http)->meter_ahead([&](std::size_t n) { return limiter.apply(n, *ctx_.cancel); });
    std::uint64_t installed = 0;
    const std::uint64_t count = plan_.files.size();
    std::uint64_t ahead = 1;  // the next file to ask for ahead of its turn
    for (std::uint64_t i = 0; i < count; ++i) {
      const FileEntry& entry = plan_.files[i];
      if (ctx_.look_ahead) ahead = send_ahead(**http, std::max(ahead, i + 1));
      FetchContext fetch{**http, limiter, *ctx_.cancel, [&](std::uint64_t position) {
                           sink_.send({Phase::Download, entry.path, std::nullopt,
                                       installed + std::min(position, entry.size), plan_.bytes, i, count});
                         }};
      TRY(fetch_file(fetch, dir_, manifest_.base_url, entry));
      if ((*http)->ahead_count() > 0) (*http)->drop_ahead(file_url(manifest_.base_url, entry));
      installed += entry.size;
    }
    sink_.send({Phase::Done, "", std::nullopt, installed, plan_.bytes, count, count});
    return {};
  }

  // Asks for the files from `next` on before their turn, while the look-ahead has room; gives
  // the first one not asked for yet. A file too large for the room is left to its turn, as are
  // one whose partial file a resume continues and an outdated one that its chunks may rebuild.
  std::uint64_t send_ahead(HttpClient& http, std::uint64_t next) {
    for (; next < plan_.files.size() && http.ahead_count() < kAheadRequests; ++next) {
      const FileEntry& entry = plan_.files[next];
      if (entry.size > kAheadBytes || resumed_.contains(entry.path) ||
          (entry.size >= kSmallestChunkedUpdate && !missing_.contains(entry.path))) {
        continue;
      }
      std::string url = file_url(manifest_.base_url, entry);
      if (!http.can_send_ahead(url)) break;  // no multiplexed connection to its server
      if (http.ahead_bytes() + entry.size > kAheadBytes) break;
      http.send_ahead(url, entry.size);
    }
    return next;
  }

  // With nothing downloaded the record already saved holds exactly these rows.
  Outcome record_downloads() {
    if (plan_.files.empty()) return {};
    for (const auto& entry : plan_.files) {
      auto path = resolve_client_path(dir_, entry.path);
      if (!path) continue;
      // The manifest's digest can be recorded without another read, because fetch_file installs
      // only content that matched it.
      if (auto row = record_from_file(*path, entry.sha256)) records_[entry.path] = std::move(*row);
    }
    return save_records_now();
  }

  // Counts the file as judged, so it must be called once per file: of five files with two to hash,
  // check_pass sends 1 to 3 and hash_pass 4 and 5.
  void verify_event(const FileEntry& entry, Verdict verdict) {
    sink_.send({Phase::Verify, entry.path, verdict, hashed_bytes_, hash_total_, ++judged_count_,
                manifest_.files.size()});
  }

  SyncContext& ctx_;
  const Manifest& manifest_;
  bool verify_;
  ProgressSink sink_;
  const fs::path& dir_ = ctx_.dir;
  const fs::path& records_file_ = ctx_.records_file;
  std::vector<Judged> judged_;
  std::vector<ToHash> to_hash_;
  std::uint64_t hash_total_ = 0;
  std::uint64_t hashed_bytes_ = 0;
  std::uint64_t judged_count_ = 0;
  InstallPlan plan_;
  std::unordered_set<std::string> missing_;  // of the plan, the files not there at all
  std::unordered_set<std::string> resumed_;  // and those with part of them in a partial file
  RecordMap records_;
  bool record_as_loaded_ = false;
};

}  // namespace

Result<platform::FileLock> take_run_lock(const fs::path& records_file) {
  auto folder = records_file.parent_path();
  TRY(platform::create_private_folder(folder));
  fs::path path = records_file;
  path += ".lock";
  auto taken = TRY(platform::FileLock::try_take(path));
  if (!taken) return fail(Code::Busy, "another run holds " + platform::path_text(path));
  return std::move(*taken);
}

Outcome sync_install(SyncContext& ctx, const Manifest& manifest, bool verify) {
  auto lock = TRY(take_run_lock(ctx.records_file));
  Run run(ctx, manifest, verify);
  return run.go();
}

}  // namespace launcher::install
