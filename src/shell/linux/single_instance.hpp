#pragma once
#include <gio/gio.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/files.hpp"

namespace launcher::shell {

// This user's one launcher: it holds a lock file in the runtime folder for as long as it runs
// and listens on a socket beside it, through which a later start asks it to show its window.
// The system drops the lock with the process however it ends, so a socket left by a launcher
// that was killed is simply replaced by the next start.
class OwnInstance {
 public:
  OwnInstance(platform::FileLock lock, GSocketService* service);
  ~OwnInstance();
  OwnInstance(const OwnInstance&) = delete;
  OwnInstance& operator=(const OwnInstance&) = delete;

  // Runs on the main loop when a later start asks for the window.
  void on_show(std::function<void()> show) { show_ = std::move(show); }

 private:
  static gboolean incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self);
  static void request_read(GObject* stream, GAsyncResult* result, gpointer connection);

  platform::FileLock lock_;
  GSocketService* service_;
  std::function<void()> show_;
};

struct InstanceClaim {
  enum class Outcome {
    First,      // this process is the user's launcher: `own` keeps it so
    Forwarded,  // another one runs and took the request: this start ends
    Unguarded,  // no runtime folder to meet in: this start runs without the guard (`reason`)
    Silent,     // another one holds the lock but does not answer (`reason`)
  };
  Outcome outcome;
  std::unique_ptr<OwnInstance> own;
  std::string reason;
};

// `key`: what makes two starts the same user's launcher (its settings folder). A start that
// finds another asks it to show its window, unless `show` is false (a start at log-on).
InstanceClaim claim_instance(const std::string& key, bool show);

}  // namespace launcher::shell
