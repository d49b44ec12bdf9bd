#include "ombrix_desktop/bootstrap/complete_memory_startup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "ombrix_core/bus.h"
#include "ombrix_core/daemon/db/bus.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_desktop::bootstrap {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct Seen {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> lines;

  void add(std::string line) {
    std::lock_guard lock(mutex);
    lines.push_back(std::move(line));
    changed.notify_all();
  }
  std::vector<std::string> wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(30), [&] { return lines.size() >= count; });
    return lines;
  }
};

MemoryStartupHooks recording(Seen& seen) {
  MemoryStartupHooks hooks;
  hooks.record_failure = [&](DatabaseStartupFailure failure) {
    seen.add("failure " + std::string(ombrix_core::memory_startup::failure_text(failure)));
  };
  hooks.play_sound = [&](std::string_view cue) { seen.add("sound " + std::string(cue)); };
  hooks.install_connectors = [&](const Db* db) { seen.add(db ? "connectors with memory" : "connectors alone"); };
  hooks.emit = [&](std::string_view event, std::string json) { seen.add(std::string(event) + " " + json); };
  return hooks;
}

TEST(CompleteMemoryStartup, AnOpenMemoryIsRegisteredItsServicesStartAndItsEventsReachTheInterface) {
  ombrix_memory::testing::TempDir dir;
  Seen seen;
  MemoryStartupHooks hooks = recording(seen);
  hooks.services["maintenance job"] = [&](const Db&) { seen.add("maintenance job"); };
  shell::ManagedState state;
  {
    BusRelay relay;
    ::testing::internal::CaptureStderr();
    complete_memory_startup(state, hooks,
                            Db::create(ombrix_memory::testing::open_encrypted(dir / "memory.db"), [] { return 0; }),
                            relay);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr("[startup] memory_ready\n"));
    EXPECT_THAT(log, HasSubstr("[startup] not built yet: dream driver and daily summaries (dream start-up)\n"));

    const auto db = state.get<Db>();
    ASSERT_TRUE(db);
    const auto& bus = ombrix_core::daemon::db::bus::bus(*db);
    ASSERT_TRUE(bus) << "the registered handle carries the bus";
    bus->publish(ombrix_core::bus::MeetingTranscriptEdited{5});
    bus->publish(ombrix_core::bus::MailTriageChanged{1, 2});
    bus->publish(ombrix_core::bus::MeetingRenamed{6});
    EXPECT_THAT(seen.wait_for(5), ElementsAre("maintenance job", "connectors with memory",
                                              R"(meeting_transcript_changed {"session_id":5})", "meeting_recap 5",
                                              "meeting_recap 6"));
    state.clear();  // the last copy of the handle goes: the relay ends and is joined
  }
}

TEST(CompleteMemoryStartup, AFailedStartRecordsItsClassPlaysTheFailCueAndStartsOnlyTheConnectors) {
  Seen seen;
  shell::ManagedState state;
  BusRelay relay;
  ::testing::internal::CaptureStderr();
  complete_memory_startup(state, recording(seen), std::unexpected(DatabaseStartupFailure::RecoveryRequired), relay);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("[quiln] memory DB unavailable — capture source not started: recovery_required\n"));
  EXPECT_THAT(seen.lines, ElementsAre("failure recovery_required", "sound fail", "connectors alone"));
  EXPECT_FALSE(state.get<Db>());
}

}  // namespace
}  // namespace ombrix_desktop::bootstrap
