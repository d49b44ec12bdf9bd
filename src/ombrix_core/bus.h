#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <variant>

namespace ombrix_core::bus {

// A connector's ingest stored `count` items from `source` (a static name).
struct ConnectorItemsIngested {
  std::string_view source;
  uint64_t count = 0;
};
// Triage applied `changed` items; `waiting` threads need a reply.
struct MailTriageChanged {
  uint64_t changed = 0;
  uint64_t waiting = 0;
};
struct MeetingTranscriptEdited {
  int64_t session_id = 0;
};
// Only when the title actually changed.
struct MeetingRenamed {
  int64_t session_id = 0;
};

using BusEvent = std::variant<ConnectorItemsIngested, MailTriageChanged, MeetingTranscriptEdited, MeetingRenamed>;

// The subscriber fell further behind than the channel holds: `missed` events
// were overwritten before it read them. It goes on from the oldest still held.
struct Lagged {
  uint64_t missed = 0;
};
// The bus and every copy of it are gone; nothing more will arrive.
struct Closed {};

using Received = std::variant<std::shared_ptr<const BusEvent>, Lagged, Closed>;

struct Channel;

// One receiving side: it sees every event published after it was made, in order.
class Subscriber {
 public:
  Subscriber(Subscriber&&) noexcept;
  Subscriber& operator=(Subscriber&&) noexcept;
  ~Subscriber();

  // Waits for the next event, a lag notice or the closed notice.
  Received recv();

 private:
  friend class Bus;
  Subscriber(std::shared_ptr<Channel> channel, uint64_t next);

  std::shared_ptr<Channel> channel_;
  uint64_t next_;
};

// The sending side of the in-process event bus on which database operations
// announce their changes. Copies share one channel; a publisher never waits
// for subscribers.
class Bus {
 public:
  // The channel holds `capacity` raised to at least 1 and rounded up to a
  // power of two. Asking for more than half the address range is a
  // programming error and stops the process.
  explicit Bus(std::size_t capacity);

  std::size_t capacity() const;

  // With no subscriber the event is dropped at once.
  void publish(BusEvent event) const;
  Subscriber subscribe() const;

 private:
  // Closes the channel when the last copy of the bus goes.
  struct SenderToken;
  std::shared_ptr<Channel> channel_;
  std::shared_ptr<SenderToken> token_;
};

}  // namespace ombrix_core::bus
