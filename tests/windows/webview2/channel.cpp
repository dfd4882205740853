/*
 * Carries JSON lines to and from the browser host with two threads. A reader thread cuts the
 * socket's bytes into lines and queues work, and a message-only window runs that work on the
 * thread that called open(), which must therefore pump messages. Sending happens directly on the
 * caller's thread. ask() files a callback under a number, and the reply bearing that number finds
 * it again. mutex_ guards the queue, the waiting callbacks and the frames, while send_mutex_ keeps
 * outgoing lines whole.
 */
#include "channel.hpp"

#include <ws2tcpip.h>

namespace standin {
namespace {

// Only a nudge to look at the queue: the work itself travels in queue_, so a message carries no
// pointer that could be lost with it.
constexpr UINT kRun = WM_APP + 71;
constexpr const wchar_t* kClass = L"WebView2StandInChannel";

}  // namespace

std::shared_ptr<Channel> Channel::open(const std::string& address) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return nullptr;
  auto colon = address.rfind(':');
  if (colon == std::string::npos) return nullptr;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(address.substr(0, colon).c_str(), address.substr(colon + 1).c_str(), &hints, &found) != 0) return nullptr;
  SOCKET s = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  bool connected = s != INVALID_SOCKET && connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0;
  freeaddrinfo(found);
  if (!connected) {
    if (s != INVALID_SOCKET) closesocket(s);
    return nullptr;
  }
  BOOL on = TRUE;
  // Sends small lines at once instead of holding them back to be joined with later ones.
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = &Channel::window_proc;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = kClass;
  RegisterClassExW(&type);  // fails harmlessly when a second channel registers it again
  HWND window = CreateWindowExW(0, kClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance, nullptr);
  std::shared_ptr<Channel> channel(new Channel(s, window));
  // A plain pointer, so the window does not keep the channel alive; the destructor clears it.
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(channel.get()));
  // A shared pointer here would keep the channel alive for as long as the thread waits for data,
  // and the destructor that stops the thread could not run. The plain one stays valid because the
  // destructor joins.
  channel->reader_ = std::thread([raw = channel.get()] { raw->read_loop(); });
  return channel;
}

Channel::Channel(SOCKET socket, HWND window) : socket_(socket), window_(window) {}

// Closing the socket first wakes recv, so the join can finish. The window goes last because the
// reader's final act is to post to it. Windows lets only the creating thread destroy a window, so
// the last reference must be dropped on the UI thread.
Channel::~Channel() {
  close();
  if (reader_.joinable()) reader_.join();
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
}

void Channel::close() {
  if (closing_) return;
  // Set before the socket goes down, so that the reader's closing task does not report an end the
  // application asked for.
  closing_ = true;
  shutdown(socket_, SD_BOTH);
  closesocket(socket_);
}

LRESULT CALLBACK Channel::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* channel = reinterpret_cast<Channel*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == kRun && channel != nullptr) {
    channel->run_queued();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void Channel::later(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  // Posted after the push, so the message finds the work unless an earlier message has already
  // taken it; run_queued then meets an empty queue.
  PostMessageW(window_, kRun, 0, 0);
}

void Channel::run_queued() {
  // Keeps the channel alive while a callback lets go of the last object that holds it.
  auto self = shared_from_this();
  // What is queued now, and no more: what comes meanwhile has messages of its own behind the
  // window's others, which a steady stream of frames would otherwise never let through.
  std::deque<std::function<void()>> work;
  {
    // The lock covers just the swap. The work runs without it, since an item may call later() or
    // ask(), which take this same mutex.
    std::lock_guard lock(mutex_);
    work.swap(queue_);
  }
  for (auto& item : work) item();
}

void Channel::send(const Json& message) {
  // Dumped without indentation, and line breaks inside strings are escaped, so the one added here
  // is the only one. Invalid UTF-8 is replaced instead of throwing.
  std::string line = message.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  // Held for the whole line, as a send may take only part of it and another thread's message must
  // not land in between.
  std::lock_guard lock(send_mutex_);
  if (!alive_) return;
  for (std::size_t at = 0; at < line.size();) {
    int sent = ::send(socket_, line.data() + at, static_cast<int>(line.size() - at), 0);
    if (sent <= 0) return;
    at += static_cast<std::size_t>(sent);
  }
}

void Channel::ask(Json message, std::function<void(const Json&)> answer) {
  long long id;
  {
    // The callback is filed before the request leaves, so a reply cannot arrive ahead of it. If
    // the connection ends first, the callback is not run.
    std::lock_guard lock(mutex_);
    id = next_++;
    waiting_[id] = std::move(answer);
  }
  message["seq"] = id;
  send(message);
}

void Channel::queue_frame(Json frame) {
  {
    std::lock_guard lock(mutex_);
    int view = frame.value("view", 0);  // before the move: Json's assignment takes its value first
    frames_[view] = std::move(frame);
    // Only the first frame queues a task; later ones replace what it will deliver. Frames for
    // views 1, 1 and 2 arriving before it runs give two events, with the newer frame for view 1.
    if (std::exchange(frames_due_, true)) return;
  }
  later([this] {
    std::map<int, Json> frames;
    {
      // Frames and flag change under one lock; otherwise a frame arriving between the two would
      // sit there with no task to deliver it.
      std::lock_guard lock(mutex_);
      frames.swap(frames_);
      frames_due_ = false;
    }
    if (on_event) {
      for (auto& [view, frame] : frames) on_event(frame);
    }
  });
}

void Channel::read_loop() {
  // Keeps the unfinished tail between reads, as one read may end in the middle of a line or bring
  // several.
  std::string buffer;
  char chunk[65536];
  for (;;) {
    int got = recv(socket_, chunk, sizeof chunk, 0);
    if (got <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(got));
    for (std::size_t end; (end = buffer.find('\n')) != std::string::npos;) {
      Json message = Json::parse(buffer.substr(0, end), nullptr, false);
      buffer.erase(0, end + 1);
      if (message.is_discarded()) continue;
      if (message.value("ev", "") == "frame") {
        queue_frame(std::move(message));
        continue;
      }
      later([this, message] {
        if (message.contains("seq") && message.contains("answer")) {
          std::function<void(const Json&)> answer;
          {
            std::lock_guard lock(mutex_);
            auto found = waiting_.find(message["seq"].get<long long>());
            if (found == waiting_.end()) return;
            // Moved out and erased before the call, so it runs at most once and, with the lock
            // released, may itself ask again.
            answer = std::move(found->second);
            waiting_.erase(found);
          }
          answer(message["answer"]);
        } else if (on_event) {
          on_event(message);
        }
      });
    }
  }
  {
    std::lock_guard lock(send_mutex_);
    alive_ = false;
  }
  // Queued behind everything read so far, so `ended` comes after the last message.
  later([this] {
    if (ended && !closing_) ended();
  });
}

std::string utf8(const wchar_t* text) {
  if (text == nullptr) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // The size counts the terminator, which is left out: "ab" reports 3 and gives 2 characters.
  std::string out(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring wide(const std::string& text) {
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(size, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

LPWSTR co_copy(const std::string& text) {
  std::wstring w = wide(text);
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((w.size() + 1) * sizeof(wchar_t)));
  if (out == nullptr) return nullptr;
  std::copy(w.begin(), w.end(), out);
  out[w.size()] = L'\0';
  return out;
}

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string base64_encode(const std::string& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    // "Hi!" is 0x486921, which splits into 18, 6, 36 and 33 and gives "SGkh".
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
  }
  return out;
}

std::string base64_decode(const std::string& text) {
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    const char* at = std::char_traits<char>::find(kAlphabet, 64, c);
    // Skips padding and line breaks. "SA==" yields 12 bits: 8 become "H" and the 4 left over are
    // dropped.
    if (at == nullptr) continue;
    value = (value << 6) | static_cast<unsigned>(at - kAlphabet);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xff);
    }
  }
  return out;
}

}  // namespace standin
