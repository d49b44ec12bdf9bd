#include "ombrix_base/fair_mutex.h"

#include "ombrix_base/sync_point.h"

namespace ombrix_base {

void FairMutex::lock() {
  std::unique_lock state(state_);
  if (!held_) {
    held_ = true;
    holder_ = std::this_thread::get_id();
    return;
  }
  // The waiter lives on this stack frame; unlock() unlinks it before granting.
  Waiter waiter;
  (last_ != nullptr ? last_->next : first_) = &waiter;
  last_ = &waiter;
  state.unlock();
  OMBRIX_SYNC_POINT("fair_mutex.lock:queued");
  state.lock();
  waiter.granted_cv.wait(state, [&] { return waiter.granted; });
  holder_ = std::this_thread::get_id();
}

bool FairMutex::try_lock() {
  std::lock_guard state(state_);
  if (held_) return false;
  held_ = true;
  holder_ = std::this_thread::get_id();
  return true;
}

void FairMutex::unlock() {
  std::lock_guard state(state_);
  Waiter* next = first_;
  if (next == nullptr) {
    held_ = false;
    holder_ = {};
    return;
  }
  first_ = next->next;
  if (first_ == nullptr) last_ = nullptr;
  // The lock passes without ever being free, so nobody can take it in between.
  holder_ = {};
  next->granted = true;
  // Notified under the state lock: the waiter cannot return, and destroy its
  // condition variable, before this function lets go of it.
  next->granted_cv.notify_one();
}

bool FairMutex::held_by_this_thread() const {
  std::lock_guard state(state_);
  return held_ && holder_ == std::this_thread::get_id();
}

}  // namespace ombrix_base
