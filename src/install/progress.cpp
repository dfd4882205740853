#include "install/progress.hpp"

namespace launcher::install {

Json Progress::to_json() const {
  Json out = Json::object();
  out["phase"] = phase;
  out["file"] = file;
  out["verdict"] = verdict ? Json(*verdict) : Json(nullptr);
  out["doneBytes"] = done_bytes;
  out["totalBytes"] = total_bytes;
  out["filesDone"] = files_done;
  out["filesTotal"] = files_total;
  return out;
}

void ProgressSink::send(const Progress& progress) {
  if (progress.phase == "download") {
    auto now = std::chrono::steady_clock::now();
    if (last_download_emit_ && now - *last_download_emit_ < std::chrono::milliseconds(100)) return;
    last_download_emit_ = now;
  }
  try {
    events_.emit("install-progress", progress.to_json());
  } catch (const std::exception&) {
    // A page that cannot take an event must not stop the run.
  }
}

}  // namespace launcher::install
