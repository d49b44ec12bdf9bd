#pragma once

#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

#include "ombrix_base/fair_mutex.h"

namespace ombrix_core::daemon::db {

// A value behind its own lock, handed over in arrival order (FairMutex), so a
// thread that keeps coming back cannot starve the others. The lock is not
// re-entrant: debug builds abort when a thread reaches for a lock it already
// holds, instead of waiting for itself forever. An exception that unwinds out
// of a holder poisons the lock: the value stays usable, later holders learn of
// it, and only an explicit clear_poison (after the value was rebuilt) removes
// the mark.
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
      if (lock_.owns_lock() && std::uncaught_exceptions() > uncaught_at_entry_) owner_->poisoned_ = true;
    }
    T& get() { return owner_->value_; }
    // Whether the lock had been poisoned before this guard took it.
    bool was_poisoned() const { return was_poisoned_; }
    void clear_poison() { owner_->poisoned_ = false; }

   private:
    friend class Guarded;
    Guard(Guarded& owner, std::unique_lock<ombrix_base::FairMutex> lock)
        : owner_(&owner), lock_(std::move(lock)), was_poisoned_(owner.poisoned_),
          uncaught_at_entry_(std::uncaught_exceptions()) {}
    Guarded* owner_;
    std::unique_lock<ombrix_base::FairMutex> lock_;
    bool was_poisoned_;
    int uncaught_at_entry_;
  };

  Guard lock() {
#ifndef NDEBUG
    if (mutex_.held_by_this_thread()) std::abort();  // our own caller holds it
#endif
    return Guard(*this, std::unique_lock<ombrix_base::FairMutex>(mutex_));
  }

  // The lock if it is free right now and nobody waits for it.
  std::optional<Guard> try_lock() {
    std::unique_lock<ombrix_base::FairMutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    return Guard(*this, std::move(lock));
  }

 private:
  ombrix_base::FairMutex mutex_;
  bool poisoned_ = false;  // guarded by mutex_
  T value_;
};

}  // namespace ombrix_core::daemon::db
