/*
 * Passes the arguments on and turns SIGINT and SIGTERM into a flag that the program polls.
 */
#include <csignal>

#include "platform/console.hpp"

namespace launcher::platform {
namespace {

std::atomic<bool>* g_stop = nullptr;

extern "C" void on_stop_signal(int) {
  if (g_stop != nullptr) g_stop->store(true);
}

}  // namespace

std::vector<std::string> command_arguments(int argc, char** argv) {
  return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

void binary_standard_streams() {}

void raise_on_stop_request(std::atomic<bool>* flag) {
  // Set before the handlers are installed, so the first signal already finds the flag.
  g_stop = flag;
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace launcher::platform
