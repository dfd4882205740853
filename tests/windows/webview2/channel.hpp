#pragma once
// The line to the browser host: one TCP connection on loopback, a JSON object per line each way.
// What arrives is handed to the thread that opened the channel (the UI thread) through its
// message loop, never from inside a call the application made.
#include <winsock2.h>
#include <windows.h>

#include <nlohmann/json.hpp>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace standin {

using Json = nlohmann::json;

class Channel : public std::enable_shared_from_this<Channel> {
 public:
  // Connects to "host:port"; null when nothing answers there.
  static std::shared_ptr<Channel> open(const std::string& address);
  ~Channel();

  // Runs `work` on the UI thread, later, from the loop (the way the runtime's callbacks arrive).
  void later(std::function<void()> work);
  void send(const Json& message);
  // Sends a request and runs `answer` on the UI thread with the host's reply to it.
  void ask(Json message, std::function<void(const Json&)> answer);
  // What arrives unasked ("ev"), on the UI thread; `ended` once when the host is gone.
  std::function<void(const Json&)> on_event;
  std::function<void()> ended;
  bool alive() const { return alive_; }
  void close();

 private:
  Channel(SOCKET socket, HWND window);
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void read_loop();
  void queue_frame(Json frame);
  void run_queued();

  SOCKET socket_;
  HWND window_;
  std::thread reader_;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  std::mutex send_mutex_;
  std::map<long long, std::function<void(const Json&)>> waiting_;
  // The newest frame of each view not painted yet: a busy window thread paints the latest one
  // instead of a backlog that would hold up every message behind it.
  std::map<int, Json> frames_;
  bool frames_due_ = false;
  long long next_ = 1;
  bool alive_ = true;
  bool closing_ = false;
};

std::string utf8(const wchar_t* text);
std::wstring wide(const std::string& text);
// A copy the caller frees with CoTaskMemFree.
LPWSTR co_copy(const std::string& text);
std::string base64_encode(const std::string& bytes);
std::string base64_decode(const std::string& text);

}  // namespace standin
