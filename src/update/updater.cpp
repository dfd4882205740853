#include "update/updater.hpp"

#include <algorithm>
#include <chrono>
#include <random>

#include "base/log.hpp"
#include "base/text.hpp"
#include "platform/files.hpp"
#include "update/attempt.hpp"
#include "update/build_facts.hpp"
#include "update/failure.hpp"
#include "update/minisign.hpp"
#include "update/version.hpp"
#include "update/zip.hpp"

namespace launcher::update {
namespace {

using platform::GetOutcome;
using platform::ResponseHead;

// Redirects are held to the same rule as the addresses the updater is given.
platform::TransferOptions transfer_options(const UpdaterConfig& config) {
  platform::TransferOptions options = config.transfer;
  // Captured by value, so that the stored function does not depend on `config` staying alive.
  bool loopback_http = config.loopback_http;
  options.follow = [loopback_http](std::string_view url) { return allowed_url(url, loopback_http); };
  return options;
}

// Compares exactly, so the caller lowers the case first. The IPv6 address is matched with its
// brackets.
bool loopback_host(std::string_view host) {
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

// Collects a small body, refusing more than `limit` bytes.
class TextSink final : public platform::BodySink {
 public:
  explicit TextSink(std::uint64_t limit) : limit_(limit) {}
  bool on_status(const ResponseHead& head) override {
    status = head.status;
    // A declared length over the limit ends the transfer before its body. on_chunk still counts,
    // since the length may be absent. The status is only recorded, for check_for_update to judge.
    if (head.length && *head.length > limit_) too_large = true;
    return !too_large;
  }
  bool on_chunk(const char* data, std::size_t size) override {
    // Tested before the append, so `text` stays within the limit; exactly `limit_` bytes still
    // pass. The assignment yields true, so the negated result is false and the flag keeps the
    // reason.
    if (text.size() + size > limit_) return !(too_large = true);
    text.append(data, size);
    return true;
  }
  long status = 0;
  bool too_large = false;
  std::string text;

 private:
  std::uint64_t limit_;
};

// Writes the update file as it arrives, reporting each piece; at most one progress report
// per 50 ms, carrying every byte since the last one, so a fast download cannot flood the page.
class FileSink final : public platform::BodySink {
 public:
  FileSink(std::FILE* file, std::uint64_t limit, const InstallEvents& events, const std::atomic<bool>& cancel)
      : file_(file), limit_(limit), events_(events), cancel_(cancel) {}
  bool on_status(const ResponseHead& head) override {
    status = head.status;
    // The body of an error answer is refused before a byte reaches the update file; fetch_file
    // finds the reason in `status`. `started` is announced only once both tests have passed.
    if (status < 200 || status > 299) return false;
    if (head.length && *head.length > limit_) return !(too_large = true);
    events_.started(head.length);
    started = true;
    return true;
  }
  bool on_chunk(const char* data, std::size_t size) override {
    if (cancel_.load()) return !(cancelled = true);
    if (received + size > limit_) return !(too_large = true);
    if (std::fwrite(data, 1, size, file_) != size) return !(write_failed = true);
    received += size;
    unreported_ += size;
    auto now = std::chrono::steady_clock::now();
    // With the last report at 0 ms and pieces of 10 bytes at 20 and 60 ms, the first is held back
    // and the second sends 20.
    if (now - last_report_ >= std::chrono::milliseconds(50)) flush();
    return true;
  }
  void flush() {
    // exchange clears the count as it reads it, so no byte is reported twice. The timer restarts
    // even when there was nothing to report.
    if (unreported_ > 0) events_.progress(std::exchange(unreported_, 0));
    last_report_ = std::chrono::steady_clock::now();
  }
  long status = 0;
  bool started = false;
  bool too_large = false;
  bool write_failed = false;
  bool cancelled = false;
  std::uint64_t received = 0;

 private:
  std::FILE* file_;
  std::uint64_t limit_;
  const InstallEvents& events_;
  const std::atomic<bool>& cancel_;
  std::uint64_t unreported_ = 0;
  std::chrono::steady_clock::time_point last_report_{};
};

// The received file: made new (never through whatever already sits at its name), held while
// this process works on it, and removed unless it was put in place.
class Received {
 public:
  Received(const std::filesystem::path& folder, const std::filesystem::path& program) {
    std::random_device random;
    // Mode "x" fails when the name exists, so each attempt draws a new random number. After 16
    // failures file() is null, which install_update tests.
    for (int attempt = 0; attempt < 16 && !file_; ++attempt) {
      path_ = folder / platform::utf8_path(platform::update_file_prefix(program) + std::to_string(random()));
      file_ = platform::open_own_file(path_, "wbx");
    }
    if (file_) {
      platform::hold_update_file(file_.get());
    } else {
      // With the path cleared the destructor removes nothing; the last name tried may belong to a
      // file that was already there.
      path_.clear();
    }
  }
  ~Received() {
    if (!path_.empty() && !kept_) {
      std::error_code ignored;
      std::filesystem::remove(path_, ignored);
    }
  }
  Received(const Received&) = delete;
  Received& operator=(const Received&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::FILE* file() const { return file_.get(); }
  void written() { platform::update_file_written(file_); }
  void keep() { kept_ = true; }

 private:
  std::filesystem::path path_;
  platform::UniqueFile file_;
  bool kept_ = false;
};

Result<void> fetch_file(const UpdaterConfig& config, const Update& update, std::FILE* file, const InstallEvents& events,
                        std::shared_ptr<std::atomic<bool>> cancel) {
  auto http = TRY(platform::HttpClient::create(transfer_options(config), cancel));
  FileSink sink(file, config.max_file_bytes, events, *cancel);
  GetOutcome outcome = http->get(update.url, 0, sink);
  // Reports the bytes still held back by the 50 ms rule, also when the download failed.
  sink.flush();
  // The sink's own reasons are read before the general outcome, so a limit or a failed write is
  // not shown as "download failed". Status 0 means that no response head was recorded.
  if (outcome.end == GetOutcome::End::Cancelled || sink.cancelled) return fail(Code::Cancelled, "updater: cancelled");
  if (sink.too_large) return updater_failure("the update file is larger than " + std::to_string(config.max_file_bytes) + " bytes");
  if (sink.write_failed) return fail(Code::Disk, "updater: cannot write the update file");
  if (sink.status != 0 && (sink.status < 200 || sink.status > 299)) {
    return updater_failure("the update file answered HTTP " + std::to_string(sink.status));
  }
  if (outcome.end != GetOutcome::End::Complete) return updater_failure("download failed: " + outcome.error);
  if (!sink.started) events.started(std::nullopt);  // an empty body still starts and ends
  // fwrite may leave bytes in the C buffer, so a full disk can show only here. `finished` has to
  // wait for it.
  if (std::fflush(file) != 0) return fail(Code::Disk, "updater: cannot write the update file");
  events.finished();
  return {};
}

// The signature, not the feed, says what is installed: publish-update signs the trusted comment
// "duskhollow <version> <platform key> …". A feed naming another version than the signed file
// would replace the launcher at every start, or roll it back to any older signed build.
Result<void> check_signed_release(std::string_view comment, const Update& update, const UpdaterConfig& config) {
  // Splits at spaces: a run of them gives no empty word, and min turns npos into the end of the
  // text for the last word. Words after the third are ignored.
  std::vector<std::string_view> words;
  for (std::size_t at = 0; at < comment.size();) {
    std::size_t end = std::min(comment.find(' ', at), comment.size());
    if (end > at) words.push_back(comment.substr(at, end - at));
    at = end + 1;
  }
  if (words.size() < 3 || words[0] != "duskhollow") {
    return updater_failure("the update's signature does not name its version (trusted comment \"" + std::string(comment) + "\")");
  }
  std::string_view version = without_leading_v(words[1]);
  // A comparison of text, not of version order: signed "v1.4.0" matches an offered "1.4.0", but
  // signed "1.4.1" is refused although it is newer.
  if (version != update.version) {
    return updater_failure("the feed offers " + update.version + " but the signed file is " + std::string(version));
  }
  // A top-level pair names no platform, so any configured key will do. Otherwise the signed key
  // must be the very one whose entry was chosen.
  bool ours = update.platform.empty()
                  ? std::ranges::find(config.platform_keys, words[2]) != config.platform_keys.end()
                  : words[2] == update.platform;
  if (!ours) return updater_failure("the signed file is for " + std::string(words[2]) + ", not for this system");
  return {};
}

// The verified file must be a program this system can use, and one that keeps its players on
// this realm and key: a signed demo or test build would strand them.
Result<void> check_program(const UpdaterConfig& config, const std::filesystem::path& file) {
  TRY(platform::check_update_file(file));
  if (!config.build_facts) return {};
  auto told = TRY(platform::ask_build_facts(file));
  if (!told) return {};
  BuildFacts facts = TRY(read_build_facts(*told));
  return check_build_facts(facts, *config.build_facts);
}

// The received file, verified: the program to hand over (the setup program inside a ZIP).
Result<std::filesystem::path> check_received(const UpdaterConfig& config, const Update& update,
                                             const std::filesystem::path& received, const std::filesystem::path& folder) {
  auto comment = TRY(verify_signature(received, update.signature, config.public_key));
  TRY(check_signed_release(comment, update, config));
  std::filesystem::path file = received;
  // The archive is what was signed; the setup program inside it is what runs.
  if (platform::update_archives_accepted() && looks_like_zip(file)) {
    file = TRY(unpack_setup_program(file, folder, config.max_file_bytes));
  }
  if (auto checked = check_program(config, file); !checked) {
    std::error_code ignored;
    if (file != received) std::filesystem::remove(file, ignored);
    return std::unexpected(checked.error());
  }
  return file;
}

}  // namespace

platform::TransferOptions default_transfer() {
  platform::TransferOptions options;
  options.connect_limit = std::chrono::seconds(15);
  options.stall_limit = std::chrono::seconds(60);
  options.min_rate = 1;
  return options;
}

bool allowed_url(std::string_view url, bool loopback_http) {
  auto parts = split_url(url);
  if (!parts) return false;
  std::string scheme = ascii_lower(parts->scheme);
  if (scheme == "https") return true;
  // Plain http passes only with the switch on, a loopback host and no userinfo; https passes for
  // any host.
  return scheme == "http" && loopback_http && !parts->userinfo && loopback_host(ascii_lower(parts->host));
}

Result<std::optional<Update>> check_for_update(const UpdaterConfig& config, std::shared_ptr<std::atomic<bool>> cancel) {
  if (!allowed_url(config.feed_url, config.loopback_http)) return updater_failure("the feed's address is not https");
  platform::TransferOptions options = transfer_options(config);
  options.accept = "application/json";
  auto http = TRY(platform::HttpClient::create(options, cancel));
  TextSink sink(config.max_feed_bytes);
  GetOutcome outcome = http->get(config.feed_url, 0, sink);
  if (outcome.end == GetOutcome::End::Cancelled) return fail(Code::Cancelled, "updater: cancelled");
  if (sink.too_large) return updater_failure("the feed is larger than " + std::to_string(config.max_feed_bytes) + " bytes");
  if (outcome.end != GetOutcome::End::Complete) return updater_failure("cannot reach the feed: " + outcome.error);
  if (sink.status == 204) return std::optional<Update>();
  if (sink.status < 200 || sink.status > 299) return updater_failure("the feed answered HTTP " + std::to_string(sink.status));

  auto update = TRY(read_feed(sink.text, config.current_version, config.platform_keys));
  if (!update) return update;
  if (!allowed_url(update->url, config.loopback_http)) return updater_failure("the update file's address is not https");
  // Offered all the same, so the page can say where this copy's updates come from.
  if (auto ours = platform::can_replace_program(config.program, config.package_lists); !ours) {
    log::info("updater: " + update->version + " is published, but " + ours.error().detail);
    update->packaged = true;
    return update;
  }
  if (!config.attempt_record.empty()) {
    update->failed_before = failed_before(config.attempt_record, *update, config.current_version);
    if (update->failed_before) log::warn("updater: " + update->version + ": " + *update->failed_before);
  }
  return update;
}

Result<platform::Handover> install_update(const UpdaterConfig& config, const Update& update, const InstallEvents& events,
                                          std::shared_ptr<std::atomic<bool>> cancel) {
  if (!allowed_url(update.url, config.loopback_http)) return updater_failure("the update file's address is not https");
  if (update.packaged) return updater_failure("this launcher is updated by the system's packages");
  auto folder = TRY(platform::update_folder(config.program));
  Received received(folder, config.program);
  if (!received.file()) return fail(Code::Disk, "cannot make the update file in " + platform::path_text(folder));
  TRY(fetch_file(config, update, received.file(), events, cancel));
  received.written();
  Attempt attempt{.outcome = Attempt::Outcome::Installed,
                  .from = config.current_version,
                  .version = update.version,
                  .url = update.url,
                  .signature = update.signature,
                  .detail = {}};
  auto remember = [&](Attempt::Outcome outcome, std::string detail = {}) {
    if (config.attempt_record.empty()) return;
    attempt.outcome = outcome;
    attempt.detail = std::move(detail);
    record_attempt(config.attempt_record, attempt);
  };
  auto checked = check_received(config, update, received.path(), folder);
  if (!checked) {
    // A file refused for what it is will be refused again: not fetched again until the feed changes.
    if (checked.error().code == Code::Text) remember(Attempt::Outcome::Refused, checked.error().detail);
    return std::unexpected(checked.error());
  }
  std::filesystem::path file = *checked;
  bool unpacked = file != received.path();
  // Before the hand-over: on Windows this process ends as soon as the setup program asks it to.
  remember(Attempt::Outcome::Installed);
  auto handover = platform::hand_over_update(config.program, file);
  if (handover && !unpacked) received.keep();
  if (!handover) {
    std::error_code ignored;
    if (!config.attempt_record.empty()) std::filesystem::remove(config.attempt_record, ignored);
    if (unpacked) std::filesystem::remove(file, ignored);
  }
  return handover;
}

}  // namespace launcher::update
