#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "ombrix_memory/search_documents/build.h"
#include "ombrix_memory/search_documents/error.h"
#include "ombrix_memory/sqlite/connection.h"

// The documents of what the memory distilled over time: the morning brief of
// a date, a lesson, a period summary.
namespace ombrix_memory::search_documents {

// The brief's commitments and open loops that still rest on a captured event
// (or on the user's own edit), under "Brief <date>"; confidence 0.8 at most,
// 0.5 once a hedged line is taken. A brief with no such line has none; a
// payload that is not a brief fails the build.
std::expected<BuildOutcome, SearchDocumentError> build_brief(sqlite::Connection& connection, std::string_view date);
// An active lesson's instruction under "Lesson", citing its feedback events;
// an instruction-shaped one fails the build.
std::expected<BuildOutcome, SearchDocumentError> build_lesson(sqlite::Connection& connection, int64_t id);
// A clean period summary exactly as stored, over its period, citing its
// events at their stored weights. A mode and model name that disagree fail
// the build.
std::expected<BuildOutcome, SearchDocumentError> build_period_summary(sqlite::Connection& connection, int64_t id);

}  // namespace ombrix_memory::search_documents
