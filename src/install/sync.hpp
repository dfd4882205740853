#pragma once
#include <atomic>
#include <expected>
#include <memory>
#include <string>

#include "install/http.hpp"
#include "install/manifest.hpp"
#include "lib/host.hpp"
#include "platform/environment.hpp"

namespace launcher::install {

// What a synchronisation run works with besides the manifest.
struct SyncContext {
  const platform::Environment& env;
  EventSink& events;
  std::shared_ptr<std::atomic<bool>> cancel;
  TransferOptions transfer;
};

// One run, once the busy flag is held: stray files, check pass, hash pass, record, downloads,
// record again. The error is the code, already logged.
std::expected<void, std::string> sync_install(SyncContext& ctx, const Manifest& manifest, bool verify);

}  // namespace launcher::install
