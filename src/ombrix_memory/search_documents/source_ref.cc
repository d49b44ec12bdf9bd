#include "ombrix_memory/search_documents/source_ref.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <optional>

namespace ombrix_memory::search_documents {
namespace {

constexpr std::array<std::string_view, kSourceKinds> kKindTexts = {
    "person",        "project",      "commitment", "open_loop", "thread_summary", "session_summary",
    "meeting_recap", "meeting_note", "brief",      "lesson",    "period_summary",
};

constexpr std::array<std::string_view, kSourceKinds> kSourceTables = {
    "people",         "projects",      "commitments", "open_loops", "threads",          "sessions",
    "meeting_recaps", "session_notes", "briefs",      "lessons",    "period_summaries",
};

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// A signed 64-bit decimal with at most one leading sign and nothing else.
std::optional<int64_t> parse_id(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || !std::ranges::all_of(digits, is_ascii_digit)) return std::nullopt;
  // from_chars takes a minus sign but not a plus, and a minus is needed to reach the lowest value.
  const std::string_view number = text.front() == '+' ? digits : text;
  int64_t id = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), id);
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return id;
}

}  // namespace

std::expected<SearchDocumentKind, SearchDocumentError> SearchDocumentKind::parse(std::string_view text) {
  for (size_t i = 0; i < kKindTexts.size(); ++i) {
    if (kKindTexts[i] == text) return SearchDocumentKind(static_cast<Value>(i));
  }
  return std::unexpected(SearchDocumentError::invalid("document_kind"));
}

std::string_view SearchDocumentKind::text() const { return kKindTexts[value_]; }

SourceRef SourceRef::of(Variant variant, int64_t id) {
  assert(variant != Brief);
  return SourceRef(variant, id, {});
}

SourceRef SourceRef::brief(std::string date) { return SourceRef(Brief, 0, std::move(date)); }

SourceRef SourceRef::state(state::StateTable table, int64_t id) {
  // The four world-model tables lead both lists, in the same order.
  return of(static_cast<Variant>(static_cast<uint8_t>(table)), id);
}

std::expected<SourceRef, SearchDocumentError> SourceRef::parse(std::string_view source_table,
                                                               std::string_view source_id) {
  for (size_t i = 0; i < kSourceTables.size(); ++i) {
    if (kSourceTables[i] != source_table) continue;
    const auto variant = static_cast<Variant>(i);
    if (variant == Brief) return brief(std::string(source_id));
    const std::optional<int64_t> id = parse_id(source_id);
    if (!id) return std::unexpected(SearchDocumentError::invalid("source_id"));
    return of(variant, *id);
  }
  return std::unexpected(SearchDocumentError::invalid("source_table"));
}

std::string_view SourceRef::source_table() const { return kSourceTables[variant_]; }

std::string SourceRef::source_id() const { return variant_ == Brief ? date_ : std::to_string(id_); }

}  // namespace ombrix_memory::search_documents
