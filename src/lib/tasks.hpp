#pragma once
#include <functional>
#include <memory>

namespace launcher {

// A small pool of worker threads for the commands that touch disk or network, so that the
// thread delivering calls never waits. Enough threads for two checks and a run at once.
class TaskRuntime {
 public:
  explicit TaskRuntime(unsigned threads = 4);
  ~TaskRuntime();  // waits for running tasks
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  void post(std::function<void()> task);

 private:
  struct Pool;
  std::unique_ptr<Pool> pool_;
};

}  // namespace launcher
