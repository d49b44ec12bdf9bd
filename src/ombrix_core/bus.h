#pragma once

#include <cstddef>
#include <memory>

namespace ombrix_core::bus {

// The sending side of the in-process event bus on which database operations
// announce their changes. Copies share one channel.
class Bus {
 public:
  // The channel holds `capacity` raised to at least 1 and rounded up to a
  // power of two. Asking for more than half the address range is a
  // programming error and stops the process.
  explicit Bus(std::size_t capacity);

  std::size_t capacity() const { return channel_->capacity; }

 private:
  struct Channel {
    std::size_t capacity;
  };
  std::shared_ptr<const Channel> channel_;
};

}  // namespace ombrix_core::bus
