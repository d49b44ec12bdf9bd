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

std::expected<BuildOutcome, SearchDocumentError> build_brief(sqlite::Connection& connection, std::string_view date);
std::expected<BuildOutcome, SearchDocumentError> build_lesson(sqlite::Connection& connection, int64_t id);
std::expected<BuildOutcome, SearchDocumentError> build_period_summary(sqlite::Connection& connection, int64_t id);

}  // namespace ombrix_memory::search_documents
