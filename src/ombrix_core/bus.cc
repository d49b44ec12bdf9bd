#include "ombrix_core/bus.h"

#include <bit>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <vector>

namespace ombrix_core::bus {

namespace {

constexpr std::size_t kLargestCapacity = std::size_t{1} << (std::numeric_limits<std::size_t>::digits - 1);

std::size_t channel_capacity(std::size_t requested) {
  if (requested > kLargestCapacity) std::abort();  // no power of two above it fits
  return std::bit_ceil(requested == 0 ? std::size_t{1} : requested);
}

}  // namespace

// A ring of the newest `capacity` events. Sequence numbers count every event
// stored since the channel was made; slot = sequence mod capacity.
struct Channel {
  explicit Channel(std::size_t capacity) : capacity(capacity) {}

  const std::size_t capacity;
  std::mutex mutex;
  std::condition_variable published;
  // The ring is allocated at the first stored event, so a bus nobody listens
  // to costs nothing, however large its capacity.
  std::vector<std::shared_ptr<const BusEvent>> ring;
  uint64_t stored = 0;
  std::size_t subscribers = 0;
  bool closed = false;
};

struct Bus::SenderToken {
  explicit SenderToken(std::shared_ptr<Channel> channel) : channel(std::move(channel)) {}
  ~SenderToken() {
    {
      std::lock_guard lock(channel->mutex);
      channel->closed = true;
    }
    channel->published.notify_all();
  }
  std::shared_ptr<Channel> channel;
};

Bus::Bus(std::size_t capacity)
    : channel_(std::make_shared<Channel>(channel_capacity(capacity))),
      token_(std::make_shared<SenderToken>(channel_)) {}

std::size_t Bus::capacity() const { return channel_->capacity; }

void Bus::publish(BusEvent event) const {
  auto shared = std::make_shared<const BusEvent>(std::move(event));
  {
    std::lock_guard lock(channel_->mutex);
    if (channel_->subscribers == 0) return;
    if (channel_->ring.empty()) channel_->ring.resize(channel_->capacity);
    channel_->ring[channel_->stored % channel_->capacity] = std::move(shared);
    ++channel_->stored;
  }
  channel_->published.notify_all();
}

Subscriber Bus::subscribe() const {
  std::lock_guard lock(channel_->mutex);
  ++channel_->subscribers;
  return Subscriber(channel_, channel_->stored);
}

Subscriber::Subscriber(std::shared_ptr<Channel> channel, uint64_t next) : channel_(std::move(channel)), next_(next) {}

Subscriber::Subscriber(Subscriber&& other) noexcept
    : channel_(std::move(other.channel_)), next_(other.next_) {}

Subscriber& Subscriber::operator=(Subscriber&& other) noexcept {
  if (this != &other) {
    Subscriber gone(std::move(*this));
    channel_ = std::move(other.channel_);
    next_ = other.next_;
  }
  return *this;
}

Subscriber::~Subscriber() {
  if (!channel_) return;
  std::lock_guard lock(channel_->mutex);
  --channel_->subscribers;
}

Received Subscriber::recv() {
  std::unique_lock lock(channel_->mutex);
  channel_->published.wait(lock, [&] { return next_ < channel_->stored || channel_->closed; });
  const uint64_t oldest = channel_->stored > channel_->capacity ? channel_->stored - channel_->capacity : 0;
  if (next_ < oldest) {
    const uint64_t missed = oldest - next_;
    next_ = oldest;
    return Lagged{missed};
  }
  if (next_ < channel_->stored) return channel_->ring[next_++ % channel_->capacity];
  return Closed{};
}

}  // namespace ombrix_core::bus
