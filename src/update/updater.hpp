#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "platform/http.hpp"
#include "platform/self_update.hpp"
#include "update/build_facts.hpp"
#include "update/feed.hpp"

namespace launcher::update {

struct UpdaterConfig {
  std::string feed_url;
  std::string public_key;  // base64 of the complete minisign public-key file
  std::string current_version;
  std::vector<std::string> platform_keys;
  std::filesystem::path program;  // the file an update replaces
  // http is spoken only to a loopback host, and only by builds whose site is one.
  bool loopback_http = false;
  platform::TransferOptions transfer;
  // The running build's facts: when given, an update file that can tell its own must tell the
  // same origin and key (see check_build_facts).
  std::optional<BuildFacts> build_facts;
  // Where the system's package manager lists the files it installed (dpkg).
  std::filesystem::path package_lists = "/var/lib/dpkg/info";
  // Where the last attempt is kept (see attempt.hpp); empty: none is.
  std::filesystem::path attempt_record;
  std::uint64_t max_feed_bytes = 1u << 20;
  std::uint64_t max_file_bytes = 512ull << 20;
};

// The updater's network settings: 15 s to connect, a minute without a byte ends a transfer.
platform::TransferOptions default_transfer();

// Whether `url` may be fetched: https, or http to a loopback host when allowed.
bool allowed_url(std::string_view url, bool loopback_http);

// GETs the feed and reads it. Null: no newer version. An update this copy cannot install itself
// (it belongs to the system's packages; the reason is logged) is marked `packaged`. Failures
// carry "updater: …" texts.
Result<std::optional<Update>> check_for_update(const UpdaterConfig& config, std::shared_ptr<std::atomic<bool>> cancel);

// The installation's progress, in order: started (the announced size, if any), progress
// (bytes received since the last call) any number of times, finished once the file is in.
struct InstallEvents {
  std::function<void(std::optional<std::uint64_t>)> started;
  std::function<void(std::uint64_t)> progress;
  std::function<void()> finished;
};

// Downloads the update file, verifies its signature and puts it in place. Whatever fails,
// the running program's file is left as it was and the received file is removed.
Result<platform::Handover> install_update(const UpdaterConfig& config, const Update& update, const InstallEvents& events,
                                          std::shared_ptr<std::atomic<bool>> cancel);

}  // namespace launcher::update
