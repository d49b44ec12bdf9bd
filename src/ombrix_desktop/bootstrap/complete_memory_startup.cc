#include "ombrix_desktop/bootstrap/complete_memory_startup.h"

#include <fmt/format.h>
#include <pthread.h>

#include <array>

#include "ombrix_core/bus.h"
#include "ombrix_core/daemon/db/bus.h"
#include "ombrix_core/log.h"

namespace ombrix_desktop::bootstrap {

namespace {

constexpr auto kServices = std::to_array<HookedStep>({
    {"keychain access lists", "sign-in, accounts and OAuth"},
    {"rewrite mining", "inline writing core"},
    {"analytics handle", "core services"},
    {"speech engine preload", "voice dictation"},
    {"notch action engine and expiry sweep", "shell engine and notch actions"},
    {"notch prepared slots", "panel, windows and shortcuts"},
    {"capture wake, memory backend and context caches", "capture policy and context"},
    {"visual recall settings and capture poller", "screen capture, OCR and visual recall"},
    {"coding-session importer", "coding-session logs"},
    {"maintenance job", "memory store core"},
    {"memory API auto-connect", "memory API settings"},
    {"backup retention job", "memory store core"},
    {"search-index compaction", "core services"},
    {"dream start-up", "dream driver and daily summaries"},
    {"skill runner", "agents, skills and approval queue"},
    {"translation runner", "dictation vocabulary and translation"},
    {"forms socket", "form mode"},
    {"AI search runner", "chat, AI search and tool loop"},
});

void relay(ombrix_core::bus::Subscriber subscriber, const MemoryStartupHooks& hooks) {
  pthread_setname_np(pthread_self(), "bus-relay");
  for (;;) {
    const ombrix_core::bus::Received received = subscriber.recv();
    if (std::holds_alternative<ombrix_core::bus::Closed>(received)) return;
    const auto* event = std::get_if<std::shared_ptr<const ombrix_core::bus::BusEvent>>(&received);
    if (!event || !hooks.emit) continue;  // a lag notice: the missed events are skipped
    if (const auto* edited = std::get_if<ombrix_core::bus::MeetingTranscriptEdited>(event->get())) {
      hooks.emit("meeting_transcript_changed", fmt::format(R"({{"session_id":{}}})", edited->session_id));
      hooks.emit("meeting_recap", std::to_string(edited->session_id));
    } else if (const auto* renamed = std::get_if<ombrix_core::bus::MeetingRenamed>(event->get())) {
      hooks.emit("meeting_recap", std::to_string(renamed->session_id));
    }
  }
}

}  // namespace

std::span<const HookedStep> memory_service_steps() { return kServices; }

BusRelay::~BusRelay() {
  if (thread_.joinable()) thread_.join();
}

void complete_memory_startup(shell::ManagedState& state, const MemoryStartupHooks& hooks,
                             std::expected<Db, DatabaseStartupFailure> outcome, BusRelay& relay_slot) {
  if (!outcome) {
    ombrix_core::log::line(
        fmt::format("[quiln] memory DB unavailable — capture source not started: {}",
                    ombrix_core::memory_startup::failure_text(outcome.error())));
    if (hooks.record_failure) hooks.record_failure(outcome.error());
    if (hooks.play_sound) hooks.play_sound("fail");
    if (hooks.install_connectors) hooks.install_connectors(nullptr);
    return;
  }
  // The bus goes on the handle before any copy of it exists, so every copy publishes on it.
  ombrix_core::bus::Bus bus(64);
  ombrix_core::bus::Subscriber subscriber = bus.subscribe();
  Db db = ombrix_core::daemon::db::bus::with_bus(std::move(*outcome), std::move(bus));
  relay_slot.thread_ = std::thread(relay, std::move(subscriber), std::cref(hooks));
  state.manage(Db(db));
  ombrix_core::log::line("[startup] memory_ready");

  StepRunner<const Db&> runner(hooks.services);
  runner.run(kServices, db);
  if (hooks.install_connectors) hooks.install_connectors(&db);
}

}  // namespace ombrix_desktop::bootstrap
