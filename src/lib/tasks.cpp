/*
 * Runs posted tasks on an asio thread pool, hidden in a private struct so that the header needs no
 * asio.
 */
#include "lib/tasks.hpp"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace launcher {

struct TaskRuntime::Pool {
  explicit Pool(unsigned threads) : pool(threads) {}
  asio::thread_pool pool;
};

TaskRuntime::TaskRuntime(unsigned threads) : pool_(std::make_unique<Pool>(threads)) {}

// Waits for queued tasks too; the pool's own destructor would drop those not yet started.
TaskRuntime::~TaskRuntime() { pool_->pool.join(); }

void TaskRuntime::post(std::function<void()> task) { asio::post(pool_->pool, std::move(task)); }

}  // namespace launcher
