#include "ombrix_core/db_sink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "ombrix_memory/migrations.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_core::db_sink {
namespace {

using daemon::db::LockedConnection;
using llm::traceability::Kind;
using llm::traceability::Route;
using llm::traceability::TraceRecord;
using llm::usage::Outcome;
using llm::usage::UsageRecord;
using ombrix_memory::sqlite::Connection;

constexpr int64_t kNow = 1'800'000'000'000;
constexpr uint64_t kMaxU64 = std::numeric_limits<uint64_t>::max();
constexpr uint64_t kTwoTo63 = uint64_t{1} << 63;
constexpr int64_t kMaxI64 = std::numeric_limits<int64_t>::max();

// Every column of every row, oldest first, one text per row; url and first_token_ms
// are quoted so that NULL tells apart from any text.
constexpr std::string_view kTraceRows =
    "SELECT printf('%d|%s|%s|%s|%d|%s|%d|%s|%s', ts, route, purpose, destination, chunk_bytes, chunk_xxh64, "
    "third_party, kind, quote(url)) FROM traceability_log ORDER BY id";
constexpr std::string_view kRttRows =
    "SELECT printf('%d|%s|%d|%d', ts, route, rtt_ms, status) FROM shared_service_rtt ORDER BY id";
constexpr std::string_view kUsageRows =
    "SELECT printf('%d|%s|%s|%d|%s|%d|%d|%d|%d|%d|%s|%d|%s', ts, route, prompt_id, prompt_version, model, "
    "input_tokens, output_tokens, cache_read_tokens, cache_write_tokens, estimated, quote(first_token_ms), total_ms, "
    "outcome) FROM llm_usage ORDER BY id";

SharedClock clock_at(int64_t ms) {
  return std::make_shared<const std::function<int64_t()>>([ms] { return ms; });
}

TraceRecord egress_record() {
  return TraceRecord{.route = Route::MessagesApi,
                     .purpose = "agent_tools",
                     .destination = "api.example.com",
                     .chunk_bytes = 1234,
                     .chunk_xxh64 = "00000000deadbeef",
                     .third_party = true,
                     .kind = Kind::Egress,
                     .url = std::nullopt};
}

TraceRecord asr_record_of(uint64_t chunk_bytes) {
  return TraceRecord{.route = Route::Asr,
                     .purpose = "p",
                     .destination = "d",
                     .chunk_bytes = chunk_bytes,
                     .chunk_xxh64 = "x",
                     .third_party = false,
                     .kind = Kind::Egress,
                     .url = std::nullopt};
}

UsageRecord usage_record() {
  return UsageRecord{.route = Route::MessagesApi,
                     .prompt_id = "dream_consolidation",
                     .prompt_version = 1,
                     .model = "model-large",
                     .usage = {.input_tokens = 10,
                               .output_tokens = 20,
                               .cache_read_input_tokens = 30,
                               .cache_creation_input_tokens = 40,
                               .estimated = false},
                     .first_token_ms = 150,
                     .total_ms = 900,
                     .outcome = Outcome::Ok};
}

// Lets an exception unwind through a guard, which poisons the lock for good.
void poison(LockedConnection& connection) {
  try {
    LockedConnection::Guard guard = connection.lock();
    throw std::runtime_error("operation failed while holding the lock");
  } catch (const std::runtime_error&) {
  }
}

class DbSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Connection db = ombrix_memory::testing::open_encrypted(path());
    auto migrated = ombrix_memory::migrate_and_check(db);
    ASSERT_TRUE(migrated) << migrated.error().to_string();
    connection = std::make_shared<LockedConnection>(std::move(db));
  }

  std::filesystem::path path() const { return dir / "memory.db"; }

  std::vector<std::string> rows(std::string_view sql) const {
    LockedConnection::Guard guard = connection->lock();
    return ombrix_memory::testing::column_texts(guard.get(), sql);
  }

  void run(std::string_view sql) const {
    LockedConnection::Guard guard = connection->lock();
    ombrix_memory::testing::run_batch(guard.get(), sql);
  }

  // A second connection to the same database, refused every write the way reader copies are.
  SharedConnection query_only_connection() const {
    Connection reader = ombrix_memory::testing::open_encrypted(path());
    EXPECT_TRUE(reader.execute_batch("PRAGMA query_only = true"));
    return std::make_shared<LockedConnection>(std::move(reader));
  }

  ombrix_memory::testing::TempDir dir;
  SharedConnection connection;
};

struct TraceCase {
  const char* name;
  TraceRecord record;
  std::string row;
};

TEST_F(DbSinkTest, TryRecordWritesOneRowWithEveryColumnMapped) {
  const TraceCase cases[] = {
      {"egress to a third party, no url", egress_record(),
       "1800000000000|messages_api|agent_tools|api.example.com|1234|00000000deadbeef|1|egress|NULL"},
      {"retry with a url, not a third party",
       {.route = Route::Web,
        .purpose = "web_read",
        .destination = "example.org",
        .chunk_bytes = 0,
        .chunk_xxh64 = "ef46db3751d8e999",
        .third_party = false,
        .kind = Kind::Retry,
        .url = "https://example.org/a?b=1"},
       "1800000000000|web|web_read|example.org|0|ef46db3751d8e999|0|retry|'https://example.org/a?b=1'"},
      {"fell back, an empty url stays text",
       {.route = Route::BatchRelay,
        .purpose = "dream",
        .destination = "relay.example.com",
        .chunk_bytes = 7,
        .chunk_xxh64 = "0123456789abcdef",
        .third_party = true,
        .kind = Kind::FellBack,
        .url = ""},
       "1800000000000|batch_relay|dream|relay.example.com|7|0123456789abcdef|1|fell_back|''"},
      {"texts are bound, never spliced into the statement",
       {.route = Route::Support,
        .purpose = "it's; DROP TABLE traceability_log; --",
        .destination = "support.example.com",
        .chunk_bytes = 1,
        .chunk_xxh64 = "0000000000000001",
        .third_party = false,
        .kind = Kind::Egress,
        .url = std::nullopt},
       "1800000000000|support|it's; DROP TABLE traceability_log; --|support.example.com|1|0000000000000001|0|egress|"
       "NULL"},
      {"largest signed byte count kept", asr_record_of(uint64_t{kMaxI64}),
       "1800000000000|asr|p|d|9223372036854775807|x|0|egress|NULL"},
      {"2^63 bytes capped", asr_record_of(kTwoTo63),
       "1800000000000|asr|p|d|9223372036854775807|x|0|egress|NULL"},
      {"2^64 - 1 bytes capped", asr_record_of(kMaxU64),
       "1800000000000|asr|p|d|9223372036854775807|x|0|egress|NULL"},
  };
  const DbTraceabilitySink sink(clock_at(kNow), connection);
  for (const TraceCase& c : cases) {
    SCOPED_TRACE(c.name);
    run("DELETE FROM traceability_log");

    EXPECT_TRUE(sink.try_record(c.record));

    EXPECT_EQ(rows(kTraceRows), std::vector<std::string>{c.row});
  }
}

TEST_F(DbSinkTest, EveryRouteIsStoredUnderTheNameTheLogAdmits) {
  const std::pair<Route, std::string> routes[] = {
      {Route::BatchApi, "batch_api"}, {Route::BatchRelay, "batch_relay"}, {Route::MessagesApi, "messages_api"},
      {Route::LiveRelay, "live_relay"}, {Route::Mcp, "mcp"},           {Route::Composio, "composio"},
      {Route::Billing, "billing"},     {Route::Asr, "asr"},            {Route::LocalAgent, "local_agent"},
      {Route::Support, "support"},     {Route::Web, "web"},
  };
  const DbTraceabilitySink sink(clock_at(kNow), connection);
  std::vector<std::string> expected;
  for (const auto& [route, name] : routes) {
    SCOPED_TRACE(name);
    TraceRecord record = egress_record();
    record.route = route;
    EXPECT_TRUE(sink.try_record(record));
    expected.push_back(name);
  }
  EXPECT_EQ(rows("SELECT route FROM traceability_log ORDER BY id"), expected);
}

TEST_F(DbSinkTest, RecordWritesExactlyWhatTryRecordWrites) {
  const DbTraceabilitySink sink(clock_at(kNow), connection);
  TraceRecord record = egress_record();
  record.url = "https://api.example.com/v1/messages";

  EXPECT_TRUE(sink.try_record(record));
  EXPECT_TRUE(sink.record(record));

  const std::vector<std::string> written = rows(kTraceRows);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0], written[1]);
}

TEST_F(DbSinkTest, EachWriteReadsTheClockOnceForItsTimestamp) {
  auto ticks = std::make_shared<std::atomic<int64_t>>(kNow);
  const SharedClock clock = std::make_shared<const std::function<int64_t()>>([ticks] { return ++*ticks; });
  const DbTraceabilitySink trace(clock, connection);
  const DbUsageSink usage(clock, connection);

  EXPECT_TRUE(trace.try_record(egress_record()));
  trace.round_trip(Route::Web, 5, 200);
  usage.record(usage_record());

  EXPECT_EQ(ticks->load(), kNow + 3);
  EXPECT_EQ(rows("SELECT ts FROM traceability_log"), std::vector<std::string>{std::to_string(kNow + 1)});
  EXPECT_EQ(rows("SELECT ts FROM shared_service_rtt"), std::vector<std::string>{std::to_string(kNow + 2)});
  EXPECT_EQ(rows("SELECT ts FROM llm_usage"), std::vector<std::string>{std::to_string(kNow + 3)});
}

struct RoundTripCase {
  const char* name;
  Route route;
  int64_t rtt_ms;
  uint16_t status;
  std::vector<std::string> rows;
};

TEST_F(DbSinkTest, RoundTripWritesOneTimingRowWithItsCaps) {
  const RoundTripCase cases[] = {
      {"an answered call", Route::Web, 250, 200, {"1800000000000|web|250|200"}},
      {"no answer", Route::Asr, 0, 0, {"1800000000000|asr|0|0"}},
      {"a negative time is stored as 0", Route::Mcp, -5, 503, {"1800000000000|mcp|0|503"}},
      {"the lowest time is stored as 0", Route::Mcp, std::numeric_limits<int64_t>::min(), 503,
       {"1800000000000|mcp|0|503"}},
      {"the largest time", Route::Support, kMaxI64, 999, {"1800000000000|support|9223372036854775807|999"}},
      {"status 1000 is stored as 999", Route::BatchApi, 10, 1000, {"1800000000000|batch_api|10|999"}},
      {"the largest status is stored as 999", Route::Composio, 10, 65535, {"1800000000000|composio|10|999"}},
      {"a route the timing log does not admit is dropped", Route::LiveRelay, 10, 200, {}},
  };
  const DbTraceabilitySink sink(clock_at(kNow), connection);
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.name);
    run("DELETE FROM shared_service_rtt");

    sink.round_trip(c.route, c.rtt_ms, c.status);

    EXPECT_EQ(rows(kRttRows), c.rows);
  }
}

struct UsageCase {
  const char* name;
  UsageRecord record;
  std::string row;
};

UsageRecord with(UsageRecord record, Route route, Outcome outcome) {
  record.route = route;
  record.outcome = outcome;
  return record;
}

TEST_F(DbSinkTest, UsageRecordWritesOneRowWithEveryColumnMapped) {
  UsageRecord estimated_without_first_token = with(usage_record(), Route::LiveRelay, Outcome::Error);
  estimated_without_first_token.usage.estimated = true;
  estimated_without_first_token.first_token_ms = std::nullopt;
  UsageRecord at_the_limits = with(usage_record(), Route::Asr, Outcome::Parse);
  at_the_limits.prompt_version = std::numeric_limits<uint32_t>::max();
  at_the_limits.usage = {.input_tokens = kMaxU64,
                         .output_tokens = kTwoTo63,
                         .cache_read_input_tokens = uint64_t{kMaxI64},
                         .cache_creation_input_tokens = kMaxU64,
                         .estimated = false};
  at_the_limits.first_token_ms = kMaxU64;
  at_the_limits.total_ms = kMaxU64;

  const UsageCase cases[] = {
      {"ok", usage_record(),
       "1800000000000|messages_api|dream_consolidation|1|model-large|10|20|30|40|0|150|900|ok"},
      {"estimated, no first token", estimated_without_first_token,
       "1800000000000|live_relay|dream_consolidation|1|model-large|10|20|30|40|1|NULL|900|error"},
      {"rate limited", with(usage_record(), Route::BatchRelay, Outcome::RateLimited),
       "1800000000000|batch_relay|dream_consolidation|1|model-large|10|20|30|40|0|150|900|rate_limited"},
      {"unauthorized", with(usage_record(), Route::BatchApi, Outcome::Unauthorized),
       "1800000000000|batch_api|dream_consolidation|1|model-large|10|20|30|40|0|150|900|unauthorized"},
      {"quota", with(usage_record(), Route::LocalAgent, Outcome::Quota),
       "1800000000000|local_agent|dream_consolidation|1|model-large|10|20|30|40|0|150|900|quota"},
      {"counts and times capped, largest version kept", at_the_limits,
       "1800000000000|asr|dream_consolidation|4294967295|model-large|9223372036854775807|9223372036854775807|"
       "9223372036854775807|9223372036854775807|0|9223372036854775807|9223372036854775807|parse"},
  };
  const DbUsageSink sink(clock_at(kNow), connection);
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(c.name);
    run("DELETE FROM llm_usage");

    sink.record(c.record);

    EXPECT_EQ(rows(kUsageRows), std::vector<std::string>{c.row});
  }
}

TEST_F(DbSinkTest, WritesJoinATransactionTheCallerHasOpen) {
  const DbTraceabilitySink sink(clock_at(kNow), connection);
  run("BEGIN");

  EXPECT_TRUE(sink.try_record(egress_record()));
  run("ROLLBACK");

  EXPECT_EQ(rows("SELECT count(*) FROM traceability_log"), std::vector<std::string>{"0"});
}

// Every kind of write through a sink pair on `target`, and whether each trace write succeeded.
struct Attempt {
  bool try_record_written;
  bool record_written;
};

Attempt write_everything(const SharedConnection& target) {
  const DbTraceabilitySink trace(clock_at(kNow), target);
  const DbUsageSink usage(clock_at(kNow), target);
  const Attempt attempt{trace.try_record(egress_record()).has_value(), trace.record(egress_record()).has_value()};
  trace.round_trip(Route::Web, 5, 200);
  usage.record(usage_record());
  return attempt;
}

TEST_F(DbSinkTest, WithoutAConnectionTraceWritesFailAndTheOthersAreDropped) {
  const Attempt attempt = write_everything(nullptr);

  EXPECT_FALSE(attempt.try_record_written);
  EXPECT_FALSE(attempt.record_written);
}

TEST_F(DbSinkTest, AQueryOnlyConnectionRefusesEveryWrite) {
  const Attempt attempt = write_everything(query_only_connection());

  EXPECT_FALSE(attempt.try_record_written);
  EXPECT_FALSE(attempt.record_written);
  EXPECT_EQ(rows("SELECT (SELECT count(*) FROM traceability_log) + (SELECT count(*) FROM shared_service_rtt) + "
                 "(SELECT count(*) FROM llm_usage)"),
            std::vector<std::string>{"0"});
}

TEST_F(DbSinkTest, APoisonedLockRefusesEveryWriteAndStaysPoisoned) {
  poison(*connection);

  const Attempt first = write_everything(connection);
  const Attempt again = write_everything(connection);

  EXPECT_FALSE(first.try_record_written);
  EXPECT_FALSE(first.record_written);
  EXPECT_FALSE(again.try_record_written);
  EXPECT_EQ(rows("SELECT (SELECT count(*) FROM traceability_log) + (SELECT count(*) FROM shared_service_rtt) + "
                 "(SELECT count(*) FROM llm_usage)"),
            std::vector<std::string>{"0"});
}

TEST_F(DbSinkTest, AFailingInsertIsNotRecorded) {
  run("DROP TABLE traceability_log");
  const DbTraceabilitySink sink(clock_at(kNow), connection);

  EXPECT_FALSE(sink.try_record(egress_record()));
  EXPECT_FALSE(sink.record(egress_record()));
}

TEST_F(DbSinkTest, SinksSharingAConnectionWriteOneAtATime) {
  constexpr int kRowsPerThread = 200;
  const DbTraceabilitySink first(clock_at(kNow), connection);
  const DbTraceabilitySink second(clock_at(kNow), connection);
  std::atomic<int> failures = 0;
  auto write_rows = [&failures](const DbTraceabilitySink& sink) {
    for (int i = 0; i < kRowsPerThread; ++i) {
      if (!sink.try_record(egress_record())) ++failures;
    }
  };

  std::thread a(write_rows, std::cref(first));
  std::thread b(write_rows, std::cref(second));
  a.join();
  b.join();

  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(rows("SELECT count(*) FROM traceability_log"),
            std::vector<std::string>{std::to_string(2 * kRowsPerThread)});
}

}  // namespace
}  // namespace ombrix_core::db_sink
