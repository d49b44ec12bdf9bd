#include "ombrix_desktop/shell/main_loop.h"

namespace ombrix_desktop::shell {

bool MainLoop::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    if (ended_) return false;
    tasks_.push_back(std::move(task));
  }
  posted_.notify_one();
  return true;
}

int MainLoop::run() {
  loop_thread_ = std::this_thread::get_id();
  std::unique_lock lock(mutex_);
  while (!quit_code_) {
    posted_.wait(lock, [&] { return !tasks_.empty(); });
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
  ended_ = true;
  std::deque<Task> dropped;
  dropped.swap(tasks_);
  lock.unlock();
  return *quit_code_;
}

void MainLoop::quit(int code) {
  std::lock_guard lock(mutex_);
  if (!quit_code_) quit_code_ = code;
}

}  // namespace ombrix_desktop::shell
