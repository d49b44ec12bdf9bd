#include "ombrix_memory/maintenance/telemetry.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "ombrix_base/try.h"

namespace ombrix_memory::maintenance {
namespace {

constexpr int64_t kYearMs = 31'536'000'000;  // 365 days
constexpr int64_t kMonthMs = 2'592'000'000;  // 30 days

int64_t saturating_before(int64_t now_ms, int64_t age_ms) {
  int64_t cutoff = 0;
  return __builtin_sub_overflow(now_ms, age_ms, &cutoff) ? std::numeric_limits<int64_t>::min() : cutoff;
}

// The oldest rows before ?1, at most ?2 of them, picked by key so one
// statement stays bounded however much has aged out.
constexpr std::string_view kTraceability =
    "DELETE FROM traceability_log WHERE id IN "
    "(SELECT id FROM traceability_log WHERE ts < ?1 ORDER BY ts LIMIT CAST(?2 AS INTEGER))";
constexpr std::string_view kLlmUsage =
    "DELETE FROM llm_usage WHERE id IN "
    "(SELECT id FROM llm_usage WHERE ts < ?1 ORDER BY ts LIMIT CAST(?2 AS INTEGER))";
constexpr std::string_view kCompressionMetrics =
    "DELETE FROM compression_metrics WHERE id IN "
    "(SELECT id FROM compression_metrics WHERE ts < ?1 ORDER BY ts LIMIT CAST(?2 AS INTEGER))";
constexpr std::string_view kBatchSendStats =
    "DELETE FROM dream_batch_send_stats WHERE rowid IN "
    "(SELECT rowid FROM dream_batch_send_stats WHERE recorded_at < ?1 ORDER BY recorded_at "
    "LIMIT CAST(?2 AS INTEGER))";
constexpr std::string_view kSharedServiceRtt =
    "DELETE FROM shared_service_rtt WHERE id IN "
    "(SELECT id FROM shared_service_rtt WHERE ts < ?1 ORDER BY ts LIMIT CAST(?2 AS INTEGER))";

}  // namespace

std::expected<TelemetryPrune, sqlite::SqliteError> prune_telemetry(sqlite::Connection& connection, int64_t now_ms,
                                                                   uint64_t limit) {
  const auto n = static_cast<int64_t>(std::clamp<uint64_t>(limit, 1, std::numeric_limits<int64_t>::max()));
  const int64_t year_cutoff = saturating_before(now_ms, kYearMs);
  const int64_t month_cutoff = saturating_before(now_ms, kMonthMs);
  // A changed-row count is never negative.
  const auto pruned = [&](std::string_view sql, int64_t cutoff) -> std::expected<uint64_t, sqlite::SqliteError> {
    return static_cast<uint64_t>(OMBRIX_TRY(connection.execute_cached(sql, cutoff, n)));
  };
  TelemetryPrune out;
  out.traceability_log = OMBRIX_TRY(pruned(kTraceability, year_cutoff));
  out.llm_usage = OMBRIX_TRY(pruned(kLlmUsage, year_cutoff));
  out.compression_metrics = OMBRIX_TRY(pruned(kCompressionMetrics, month_cutoff));
  out.dream_batch_send_stats = OMBRIX_TRY(pruned(kBatchSendStats, year_cutoff));
  out.shared_service_rtt = OMBRIX_TRY(pruned(kSharedServiceRtt, month_cutoff));
  return out;
}

}  // namespace ombrix_memory::maintenance
