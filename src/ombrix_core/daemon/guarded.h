#pragma once

#include <atomic>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace ombrix_core::daemon::db {

// A value behind its own lock. The lock is not re-entrant: debug builds abort
// when a thread reaches for a lock it already holds, instead of waiting for
// itself forever. An exception that unwinds out of a holder poisons the lock:
// the value stays usable, later holders learn of it, and only an explicit
// clear_poison (after the value was rebuilt) removes the mark.
template <class T>
class Guarded {
 public:
  template <class... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(other.owner_), lock_(std::move(other.lock_)), was_poisoned_(other.was_poisoned_),
          uncaught_at_entry_(other.uncaught_at_entry_) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (!lock_.owns_lock()) return;
      if (std::uncaught_exceptions() > uncaught_at_entry_) owner_->poisoned_ = true;
#ifndef NDEBUG
      owner_->holder_.store(std::thread::id());
#endif
    }
    T& get() { return owner_->value_; }
    // Whether the lock had been poisoned before this guard took it.
    bool was_poisoned() const { return was_poisoned_; }
    void clear_poison() { owner_->poisoned_ = false; }

   private:
    friend class Guarded;
    Guard(Guarded& owner, std::unique_lock<std::mutex> lock)
        : owner_(&owner), lock_(std::move(lock)), was_poisoned_(owner.poisoned_),
          uncaught_at_entry_(std::uncaught_exceptions()) {
#ifndef NDEBUG
      owner.holder_.store(std::this_thread::get_id());
#endif
    }
    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    bool was_poisoned_;
    int uncaught_at_entry_;
  };

  Guard lock() {
#ifndef NDEBUG
    if (holder_.load() == std::this_thread::get_id()) std::abort();  // our own caller holds it
#endif
    return Guard(*this, std::unique_lock<std::mutex>(mutex_));
  }

  // The lock if it is free right now.
  std::optional<Guard> try_lock() {
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    return Guard(*this, std::move(lock));
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;  // guarded by mutex_
#ifndef NDEBUG
  std::atomic<std::thread::id> holder_{};
#endif
  T value_;
};

}  // namespace ombrix_core::daemon::db
