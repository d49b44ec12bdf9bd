#pragma once

#include <mutex>
#include <optional>
#include <utility>

namespace ombrix_core::daemon::db {

// A slot that takes one value for good: the first set wins, later sets are
// refused and leave it in place.
template <class T>
class OnceSlot {
 public:
  // False, and the slot unchanged, when it already holds a value.
  bool set(T value) {
    std::lock_guard lock(mutex_);
    if (value_) return false;
    value_.emplace(std::move(value));
    return true;
  }

  std::optional<T> get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<T> value_;
};

}  // namespace ombrix_core::daemon::db
