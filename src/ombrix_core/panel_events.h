#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Tells the panel's interface which of its areas changed, without letting a
// writer wait for the interface: a burst of notifications becomes one refresh
// event per area and delay window, sent from one thread of its own.
namespace ombrix_core::panel_events {

// The panel's areas, in the order their refreshes are listed.
enum class PanelPart : uint8_t { Status, State, Onboarding, Approvals, NotchStatus, Summary, DictionaryAutoadd };
inline constexpr size_t kPanelPartCount = 7;

using Duration = std::chrono::nanoseconds;

// How long a part waits after its first notification before it refreshes:
// the status line 250 ms, the heavier state view 2 s, the others 100 ms.
Duration delay(PanelPart part);

// When each part is due, on the monotonic clock; an empty slot is idle.
class Pending {
 public:
  // Schedules `part` at now + delay unless it is already scheduled (the first
  // notification fixes the refresh; later ones until then are absorbed).
  // True when the earliest due instant moved earlier, so a waiter must look again.
  bool schedule(PanelPart part, Duration now, Duration delay);
  // The parts due at `now`, in member order, their slots emptied.
  std::vector<PanelPart> take_due(Duration now);
  std::optional<Duration> earliest() const;

  bool stop = false;

 private:
  std::array<std::optional<Duration>, kPanelPartCount> due_{};
};

using Callback = std::function<void(const std::vector<PanelPart>&)>;
using DelayFunction = Duration (*)(PanelPart);

// The handle of one coalescer. Dropping it stops its thread after any
// callback in progress; parts still scheduled are discarded.
class Coalescer {
 public:
  // Starts the thread "panel-events", the only one that calls `callback`,
  // never with the coalescer's lock held. Fails only when the thread cannot start.
  static std::expected<Coalescer, std::string> with_delays(Callback callback, DelayFunction delays);

  Coalescer(Coalescer&&) noexcept = default;
  Coalescer& operator=(Coalescer&&) = delete;
  Coalescer(const Coalescer&) = delete;
  ~Coalescer();

  // Schedules one refresh of `part`; never waits for the interface.
  void notify(PanelPart part) const;

  struct Shared;

 private:
  explicit Coalescer(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<Shared> shared_;
};

// The process's coalescer, set once by `install` and never emptied; null in
// processes that never install one (the servers), where producers skip the notification.
extern std::atomic<const Coalescer*> GLOBAL;

// Installs the process's coalescer with `PanelPart::delay`. False, with nothing
// started or `callback` dropped, when one is installed already or the thread
// cannot start.
bool install(Callback callback);

// Notifies `part` through GLOBAL when a coalescer is installed; otherwise nothing.
void notify_global(PanelPart part);

}  // namespace ombrix_core::panel_events
