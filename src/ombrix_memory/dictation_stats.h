#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// The figures the voice settings show about finished dictations, from the
// content-free rows of `dictation_stats`.
namespace ombrix_memory::dictation_stats {

enum class Unit { Words, Characters };

// "words" or "characters".
std::string_view unit_text(Unit unit);

struct DictationStats {
  uint64_t words = 0;
  uint64_t characters = 0;
  uint64_t total = 0;  // words plus characters
  // Characters when they outnumber the words (dictation in a language
  // written without spaces), else words.
  Unit unit = Unit::Words;
  // Units per minute of speech; none below 10 s of speech, where a rate says little.
  std::optional<uint32_t> per_minute;
  uint64_t speech_ms = 0;
  uint64_t dictations = 0;
  // Consecutive days with dictation up to today, or up to yesterday while
  // today has none yet; days begin at 05:00 local time.
  uint32_t streak_days = 0;
  // Typing time the dictations saved (1,500 ms a word, 750 ms a character)
  // less the time spent speaking; never below 0.
  uint64_t time_saved_ms = 0;

  friend bool operator==(const DictationStats&, const DictationStats&) = default;
};

// The summary's JSON object, keys in the order the interface reads them.
nlohmann::ordered_json to_json(const DictationStats& stats);

// Reads the totals and the streak as of `now_ms` from one snapshot: inside
// the caller's transaction, or a read transaction of its own that it ends.
// Rows ending after `now_ms` count in the totals but not in the streak.
std::expected<DictationStats, sqlite::SqliteError> summary(sqlite::Connection& connection, int64_t now_ms);

}  // namespace ombrix_memory::dictation_stats
