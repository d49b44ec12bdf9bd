#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace ombrix_desktop::shell {

// Values the application shares with its commands and threads, at most one
// per type. Readers on other threads see registrations appear one at a time;
// a lookup of a type not registered yet finds nothing.
class ManagedState {
 public:
  // Registers `value` unless a value of its type is already there, which is
  // kept (the new one is dropped). True when `value` was registered.
  template <class T>
  bool manage(T value) {
    std::lock_guard lock(mutex_);
    return values_.try_emplace(typeid(T), std::make_shared<T>(std::move(value))).second;
  }

  // The registered value, shared with the registry; null when none is.
  template <class T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(typeid(T));
    return it == values_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

  // Drops every value, in no particular order: the shell does this when the
  // process ends, after its services stopped.
  void clear() {
    std::unordered_map<std::type_index, std::shared_ptr<void>> values;
    std::lock_guard lock(mutex_);
    values.swap(values_);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace ombrix_desktop::shell
