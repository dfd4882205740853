// A delaying switch between two TAP devices: each frame that one side sends comes out of the
// other DELAY_MS later, both ways, so a round trip over it takes twice that. For the benchmarks
// of a link with delay where the kernel has no netem.
//   delay_link TAP_A TAP_B DELAY_MS LIFETIME_S
// Prints "ready" once both devices exist (the caller moves them into namespaces and gives them
// addresses); ends when its standard input closes, or after LIFETIME_S at the latest.
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int open_tap(const char* name) {
  int fd = ::open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  ifreq request{};
  request.ifr_flags = IFF_TAP | IFF_NO_PI;
  std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
  if (::ioctl(fd, TUNSETIFF, &request) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

struct Frame {
  Clock::time_point due;
  std::vector<unsigned char> bytes;
};

// Frames read from one device, waiting to go out of the other.
struct Direction {
  int from = -1;
  int to = -1;
  std::deque<Frame> queue;
  std::size_t dropped = 0;
};

constexpr std::size_t kMostQueued = 200'000;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: delay_link TAP_A TAP_B DELAY_MS LIFETIME_S\n");
    return 2;
  }
  auto delay = std::chrono::milliseconds(std::stoi(argv[3]));
  auto end = Clock::now() + std::chrono::seconds(std::stoi(argv[4]));
  int a = open_tap(argv[1]), b = open_tap(argv[2]);
  if (a < 0 || b < 0) {
    std::perror("delay_link: cannot make the TAP devices");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  Direction ways[2] = {{a, b, {}, 0}, {b, a, {}, 0}};
  std::vector<unsigned char> buffer(65'536);
  for (;;) {
    auto now = Clock::now();
    if (now >= end) break;
    auto wake = end;
    for (auto& way : ways) {
      while (!way.queue.empty() && way.queue.front().due <= now) {
        (void)::write(way.to, way.queue.front().bytes.data(), way.queue.front().bytes.size());
        way.queue.pop_front();
      }
      if (!way.queue.empty()) wake = std::min(wake, way.queue.front().due);
    }
    auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(wake - now);
    timespec timeout{static_cast<time_t>(wait.count() / 1'000'000'000), static_cast<long>(wait.count() % 1'000'000'000)};
    pollfd fds[3] = {{a, POLLIN, 0}, {b, POLLIN, 0}, {0, POLLIN, 0}};
    if (::ppoll(fds, 3, &timeout, nullptr) < 0) continue;
    if (fds[2].revents != 0) {
      char c;
      if (::read(0, &c, 1) <= 0) break;
    }
    now = Clock::now();
    for (int i = 0; i < 2; ++i) {
      if ((fds[i].revents & POLLIN) == 0) continue;
      for (ssize_t n; (n = ::read(ways[i].from, buffer.data(), buffer.size())) > 0;) {
        if (ways[i].queue.size() >= kMostQueued) {
          ++ways[i].dropped;
          continue;
        }
        ways[i].queue.push_back({now + delay, std::vector<unsigned char>(buffer.begin(), buffer.begin() + n)});
      }
    }
  }
  if (ways[0].dropped + ways[1].dropped > 0) {
    std::fprintf(stderr, "delay_link: %zu frames dropped\n", ways[0].dropped + ways[1].dropped);
  }
  return 0;
}
