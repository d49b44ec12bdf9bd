#include "ombrix_memory/dictation_stats.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <utility>

#include "ombrix_base/try.h"
#include "ombrix_memory/due.h"
#include "ombrix_memory/sqlite/transaction.h"

namespace ombrix_memory::dictation_stats {
namespace {

using sqlite::SqliteError;
__extension__ typedef __int128 Wide;
__extension__ typedef unsigned __int128 UWide;

constexpr int64_t kDayMs = 86'400'000;
constexpr int64_t kDayStartMs = 5 * 3'600'000;  // a dictation day begins at 05:00 local time
constexpr int64_t kMinRateSpeechMs = 10'000;
constexpr int64_t kTypedWordMs = 1'500;
constexpr int64_t kTypedCharacterMs = 750;

// The dictation day of an instant, floored so instants before 1970 count too.
int64_t dictation_day(int64_t unix_ms) {
  const Wide shifted = Wide{unix_ms} + Wide{due::utc_offset_secs(unix_ms)} * 1000 - kDayStartMs;
  Wide day = shifted / kDayMs;
  if (shifted % kDayMs < 0) --day;
  return static_cast<int64_t>(day);
}

// The figures are unsigned; the table's checks keep its sums from going below
// zero, so a negative one means the rows are not what the checks promise.
std::expected<uint64_t, SqliteError> unsigned_column(const sqlite::Statement& row, int column) {
  const int64_t value = OMBRIX_TRY(row.column_int64(column));
  if (value < 0) return std::unexpected(SqliteError::of(sqlite::SqliteErrorKind::IntegralValueOutOfRange));
  return static_cast<uint64_t>(value);
}

struct Totals {
  uint64_t words;
  uint64_t characters;
  uint64_t speech_ms;
  uint64_t dictations;
};

std::expected<Totals, SqliteError> totals(sqlite::Connection& connection) {
  return connection.query_row_cached(
      "SELECT coalesce(sum(words), 0), coalesce(sum(characters), 0), coalesce(sum(speech_ms), 0), count(*) "
      "FROM dictation_stats",
      [](const sqlite::Statement& row) -> std::expected<Totals, SqliteError> {
        return Totals{OMBRIX_TRY(unsigned_column(row, 0)), OMBRIX_TRY(unsigned_column(row, 1)),
                      OMBRIX_TRY(unsigned_column(row, 2)), OMBRIX_TRY(unsigned_column(row, 3))};
      });
}

// Walks the dictations newest first and stops at the first day without one,
// so only the streak's own rows (and one more) are read.
std::expected<uint32_t, SqliteError> streak_days(sqlite::Connection& connection, int64_t now_ms) {
  auto statement = OMBRIX_TRY(connection.prepare_cached(
      "SELECT ended_at_ms FROM dictation_stats WHERE ended_at_ms <= ?1 ORDER BY ended_at_ms DESC"));
  OMBRIX_TRY(statement.bind_all(now_ms));
  int64_t current = dictation_day(now_ms);
  uint32_t streak = 0;
  while (OMBRIX_TRY(statement.step())) {
    const int64_t day = dictation_day(OMBRIX_TRY(statement.column_int64(0)));
    if (day > current) continue;  // another dictation of a day already counted
    if (day != current && !(streak == 0 && day == current - 1)) break;
    if (streak < std::numeric_limits<uint32_t>::max()) ++streak;
    current = day - 1;
  }
  return streak;
}

std::optional<uint32_t> per_minute(uint64_t total, uint64_t speech_ms) {
  if (speech_ms < static_cast<uint64_t>(kMinRateSpeechMs)) return std::nullopt;
  const UWide rate = (UWide{total} * 60'000 + speech_ms / 2) / speech_ms;
  constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
  return rate > kMax ? kMax : static_cast<uint32_t>(rate);
}

uint64_t time_saved_ms(uint64_t words, uint64_t characters, uint64_t speech_ms) {
  const Wide saved = Wide{words} * kTypedWordMs + Wide{characters} * kTypedCharacterMs - Wide{speech_ms};
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  if (saved <= 0) return 0;
  return saved > Wide{kMax} ? kMax : static_cast<uint64_t>(saved);
}

}  // namespace

std::string_view unit_text(Unit unit) { return unit == Unit::Characters ? "characters" : "words"; }

nlohmann::ordered_json to_json(const DictationStats& stats) {
  nlohmann::ordered_json json;
  json["words"] = stats.words;
  json["characters"] = stats.characters;
  json["total"] = stats.total;
  json["unit"] = unit_text(stats.unit);
  json["per_minute"] = stats.per_minute ? nlohmann::ordered_json(*stats.per_minute) : nlohmann::ordered_json(nullptr);
  json["speech_ms"] = stats.speech_ms;
  json["dictations"] = stats.dictations;
  json["streak_days"] = stats.streak_days;
  json["time_saved_ms"] = stats.time_saved_ms;
  return json;
}

std::expected<DictationStats, SqliteError> summary(sqlite::Connection& connection, int64_t now_ms) {
  // Both reads from one snapshot; a transaction begun here only reads, so it
  // is simply rolled back when it goes out of scope.
  std::optional<sqlite::Transaction> snapshot;
  if (connection.is_autocommit()) snapshot.emplace(OMBRIX_TRY(sqlite::Transaction::begin(connection)));

  const Totals sums = OMBRIX_TRY(totals(connection));
  DictationStats stats;
  stats.words = sums.words;
  stats.characters = sums.characters;
  // Each sum is at most the largest signed 64-bit value, so theirs fits.
  stats.total = sums.words + sums.characters;
  stats.unit = sums.characters > sums.words ? Unit::Characters : Unit::Words;
  stats.per_minute = per_minute(stats.total, sums.speech_ms);
  stats.speech_ms = sums.speech_ms;
  stats.dictations = sums.dictations;
  stats.streak_days = OMBRIX_TRY(streak_days(connection, now_ms));
  stats.time_saved_ms = time_saved_ms(sums.words, sums.characters, sums.speech_ms);
  return stats;
}

}  // namespace ombrix_memory::dictation_stats
