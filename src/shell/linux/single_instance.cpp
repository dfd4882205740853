#include "shell/linux/single_instance.hpp"

#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "build_config.hpp"
#include "base/log.hpp"

namespace launcher::shell {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kShow = "show\n";
constexpr std::string_view kStay = "stay\n";
constexpr std::string_view kDone = "done\n";
// A first launcher that holds the lock may not be listening yet (it starts in the same
// instant): it is asked again for this long.
constexpr auto kAnswerLimit = std::chrono::seconds(20);

// FNV-1a: the same name for the same key in every build, unlike std::hash.
std::string key_name(const std::string& key) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (unsigned char c : key) hash = (hash ^ c) * 1099511628211ULL;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

struct GErrorText {
  GError* error = nullptr;
  ~GErrorText() { g_clear_error(&error); }
  std::string text() const { return error != nullptr ? error->message : "unknown failure"; }
};

// Asks the launcher listening at `socket`; false with the reason when nothing answers there.
Result<void> ask(const fs::path& socket, bool show) {
  GSocketClient* client = g_socket_client_new();
  g_socket_client_set_timeout(client, 15);
  GSocketAddress* address = g_unix_socket_address_new(socket.c_str());
  GErrorText error;
  GSocketConnection* connection = g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, &error.error);
  g_object_unref(address);
  g_object_unref(client);
  if (connection == nullptr) return std::unexpected(Error::text(error.text()));
  std::string_view request = show ? kShow : kStay;
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
  char answer[16] = {};
  gsize read = 0;
  bool done = g_output_stream_write_all(out, request.data(), request.size(), nullptr, nullptr, &error.error) &&
              g_input_stream_read_all(in, answer, kDone.size(), &read, nullptr, &error.error) &&
              std::string_view(answer, read) == kDone;
  g_object_unref(connection);
  if (!done) return std::unexpected(Error::text(error.error != nullptr ? error.text() : std::string("no answer")));
  return {};
}

}  // namespace

OwnInstance::OwnInstance(platform::FileLock lock, GSocketService* service) : lock_(std::move(lock)), service_(service) {
  g_signal_connect(service_, "incoming", G_CALLBACK(incoming), this);
  g_socket_service_start(service_);
}

OwnInstance::~OwnInstance() {
  g_socket_service_stop(service_);
  g_socket_listener_close(G_SOCKET_LISTENER(service_));
  g_object_unref(service_);
}

gboolean OwnInstance::incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
  // Read without waiting on the main loop: a client that sends nothing holds nothing up.
  g_object_set_data(G_OBJECT(connection), "instance", self);
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
  g_input_stream_read_bytes_async(in, 16, G_PRIORITY_DEFAULT, nullptr, request_read, g_object_ref(connection));
  return TRUE;
}

void OwnInstance::request_read(GObject* stream, GAsyncResult* result, gpointer data) {
  auto* connection = static_cast<GSocketConnection*>(data);
  auto* self = static_cast<OwnInstance*>(g_object_get_data(G_OBJECT(connection), "instance"));
  GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(stream), result, nullptr);
  std::string request;
  if (bytes != nullptr) {
    gsize size = 0;
    auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    request.assign(text != nullptr ? text : "", size);
    g_bytes_unref(bytes);
  }
  if (request == kShow || request == kStay) {
    log::info(request == kShow ? "another start of the launcher: showing the window" : "another start of the launcher at log-on");
    if (request == kShow && self->show_) self->show_();
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
    g_output_stream_write_all(out, kDone.data(), kDone.size(), nullptr, nullptr, nullptr);
  }
  g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
  g_object_unref(connection);
}

InstanceClaim claim_instance(const std::string& key, bool show) {
  fs::path folder = fs::path(g_get_user_runtime_dir()) / build::kAppId;
  if (auto made = platform::create_private_folder(folder); !made) {
    return {InstanceClaim::Outcome::Unguarded, nullptr, made.error().detail};
  }
  std::string name = "launcher-" + key_name(key);
  fs::path lock_path = folder / (name + ".lock");
  fs::path socket = folder / (name + ".socket");
  if (socket.native().size() >= sizeof(sockaddr_un::sun_path)) {
    return {InstanceClaim::Outcome::Unguarded, nullptr, platform::path_text(socket) + ": the name is too long for a socket"};
  }
  auto end = std::chrono::steady_clock::now() + kAnswerLimit;
  for (;;) {
    auto lock = platform::FileLock::try_take(lock_path);
    if (!lock) {
      return {InstanceClaim::Outcome::Unguarded, nullptr, lock.error().detail};
    }
    if (*lock) {
      // Whatever socket lies there was left by a launcher that is gone: the lock was free.
      ::unlink(socket.c_str());
      GSocketService* service = g_socket_service_new();
      GSocketAddress* address = g_unix_socket_address_new(socket.c_str());
      GErrorText error;
      bool listening = g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                                     G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error.error);
      g_object_unref(address);
      if (!listening) {
        g_object_unref(service);
        return {InstanceClaim::Outcome::Unguarded, nullptr, platform::path_text(socket) + ": " + error.text()};
      }
      return {InstanceClaim::Outcome::First, std::make_unique<OwnInstance>(std::move(**lock), service), ""};
    }
    auto asked = ask(socket, show);
    if (asked) return {InstanceClaim::Outcome::Forwarded, nullptr, ""};
    // The first may be starting (lock taken, socket not yet bound) or ending (lock soon free).
    if (std::chrono::steady_clock::now() >= end) {
      return {InstanceClaim::Outcome::Silent, nullptr,
              "another launcher holds " + platform::path_text(lock_path) + " but does not answer: " + asked.error().detail};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace launcher::shell
