#include "ombrix_memory/maintenance/telemetry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::maintenance {
namespace {

constexpr int64_t kNow = 1'800'000'000'000;
constexpr int64_t kYear = 31'536'000'000;
constexpr int64_t kMonth = 2'592'000'000;

// How a test writes one row of each pruned table, at time ?1, and reads its times back.
struct Table {
  std::string_view name;
  std::string_view insert;
  std::string_view times;
  int64_t kept_for;
};

const Table kTables[] = {
    {"traceability_log",
     "INSERT INTO traceability_log (ts, route, purpose, destination, chunk_bytes, chunk_xxh64) "
     "VALUES (?1, 'web', 'read', 'example.org', 10, '0000000000000000')",
     "SELECT ts FROM traceability_log ORDER BY ts", kYear},
    {"llm_usage",
     "INSERT INTO llm_usage (ts, route, prompt_id, prompt_version, model, outcome) "
     "VALUES (?1, 'mcp', 'p', 1, 'm', 'ok')",
     "SELECT ts FROM llm_usage ORDER BY ts", kYear},
    {"compression_metrics",
     "INSERT INTO compression_metrics (ts, query_hash, path, pre_tokens, post_tokens, compress_ms, assemble_ms) "
     "VALUES (?1, 'h', 'raw', 1, 1, 1, 1)",
     "SELECT ts FROM compression_metrics ORDER BY ts", kMonth},
    {"dream_batch_send_stats",
     "INSERT INTO dream_batch_send_stats (cycle_id, job, recorded_at, items_considered, items_sent, chars_before, "
     "chars_after, est_tokens_before, est_tokens_after) VALUES ('c' || ?1, 'extract', ?1, 1, 1, 1, 1, 1, 1)",
     "SELECT recorded_at FROM dream_batch_send_stats ORDER BY recorded_at", kYear},
    {"shared_service_rtt", "INSERT INTO shared_service_rtt (ts, route, rtt_ms, status) VALUES (?1, 'web', 5, 200)",
     "SELECT ts FROM shared_service_rtt ORDER BY ts", kMonth},
};

class PruneTelemetry : public testing::MigratedMemoryTest {
 protected:
  TelemetryPrune prune(int64_t now, uint64_t limit) {
    auto pruned = prune_telemetry(db_, now, limit);
    EXPECT_TRUE(pruned) << pruned.error().to_string();
    return pruned.value_or(TelemetryPrune{});
  }
};

TEST_F(PruneTelemetry, DeletesWhatIsOlderThanEachTablesAgeAndKeepsTheRest) {
  for (const Table& table : kTables) {
    for (int64_t ts : {kNow - table.kept_for - 1, kNow - table.kept_for, kNow}) testing::run(db_, table.insert, ts);
  }

  EXPECT_EQ(prune(kNow, 2'000), (TelemetryPrune{1, 1, 1, 1, 1}));

  for (const Table& table : kTables) {
    SCOPED_TRACE(table.name);
    EXPECT_EQ(testing::column_texts(db_, table.times),
              (std::vector<std::string>{std::to_string(kNow - table.kept_for), std::to_string(kNow)}));
  }
}

TEST_F(PruneTelemetry, EachPassDeletesAtMostItsLimitPerTableOldestFirst) {
  testing::run(db_,
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
               "INSERT INTO llm_usage (ts, route, prompt_id, prompt_version, model, outcome) "
               "SELECT ?1 + i, 'mcp', 'p', 1, 'm', 'ok' FROM n",
               kNow - 2 * kYear);
  for (const Table& table : kTables) {
    for (int64_t age : {3 * kYear, 2 * kYear}) testing::run(db_, table.insert, kNow - age);
  }

  EXPECT_EQ(prune(kNow, 2'000), (TelemetryPrune{2, 2'000, 2, 2, 2}));
  EXPECT_EQ(testing::scalar_int(db_, "SELECT count(*) FROM llm_usage"), 3'002);
  EXPECT_EQ(testing::scalar_int(db_, "SELECT min(ts) FROM llm_usage"), kNow - 2 * kYear + 1'999)
      << "the oldest went first";

  EXPECT_EQ(prune(kNow, 0), (TelemetryPrune{0, 1, 0, 0, 0})) << "a limit of 0 deletes one row";
  EXPECT_EQ(prune(kNow, 2'000).llm_usage, 2'000u);
  EXPECT_EQ(prune(kNow, 2'000).llm_usage, 1'001u);
  EXPECT_EQ(prune(kNow, 2'000), TelemetryPrune{});
}

TEST_F(PruneTelemetry, AClockAtTheStartOfTimeDeletesNothing) {
  for (const Table& table : kTables) testing::run(db_, table.insert, std::numeric_limits<int64_t>::min());

  EXPECT_EQ(prune(std::numeric_limits<int64_t>::min() + 1, 10), TelemetryPrune{});
}

}  // namespace
}  // namespace ombrix_memory::maintenance
