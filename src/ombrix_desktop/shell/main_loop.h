#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace ombrix_desktop::shell {

// The headless event loop: tasks posted from any thread run one at a time on
// the thread that called run(), in the order they were posted.
class MainLoop {
 public:
  using Task = std::move_only_function<void()>;

  // False once the loop has ended: the task is dropped.
  bool post(Task task);
  // Runs tasks until quit(); answers the code given to quit. Tasks still
  // queued then are dropped.
  int run();
  // Ends run() after the task that calls it. Call on the loop's thread.
  void quit(int code);
  bool on_loop_thread() const { return std::this_thread::get_id() == loop_thread_; }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<Task> tasks_;
  std::optional<int> quit_code_;
  bool ended_ = false;
  std::thread::id loop_thread_;
};

}  // namespace ombrix_desktop::shell
