#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace ombrix_base {

// A mutex that is handed over in arrival order: unlocking with threads
// waiting gives the lock straight to the one that has waited longest, so a
// thread that unlocks and locks again at once goes to the back of the line
// instead of overtaking everyone who waits. Not re-entrant. Meets the
// standard Lockable requirements.
class FairMutex {
 public:
  FairMutex() = default;
  FairMutex(const FairMutex&) = delete;
  FairMutex& operator=(const FairMutex&) = delete;

  void lock();
  // Takes the lock only when it is free and nobody waits for it.
  bool try_lock();
  void unlock();

  // Whether the calling thread holds the lock.
  bool held_by_this_thread() const;

 private:
  struct Waiter {
    std::condition_variable granted_cv;
    bool granted = false;
    Waiter* next = nullptr;
  };

  mutable std::mutex state_;
  bool held_ = false;
  std::thread::id holder_;
  Waiter* first_ = nullptr;  // the waiters, oldest first
  Waiter* last_ = nullptr;
};

}  // namespace ombrix_base
