#include "ombrix_core/bus.h"

#include <bit>
#include <cstdlib>
#include <limits>

namespace ombrix_core::bus {

namespace {

constexpr std::size_t kLargestCapacity = std::size_t{1} << (std::numeric_limits<std::size_t>::digits - 1);

std::size_t channel_capacity(std::size_t requested) {
  if (requested > kLargestCapacity) std::abort();  // no power of two above it fits
  return std::bit_ceil(requested == 0 ? std::size_t{1} : requested);
}

}  // namespace

Bus::Bus(std::size_t capacity) : channel_(std::make_shared<const Channel>(Channel{channel_capacity(capacity)})) {}

}  // namespace ombrix_core::bus
