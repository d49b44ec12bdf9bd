#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "ombrix_memory/search_documents/error.h"
#include "ombrix_memory/state/table.h"

// Which row of the memory a search document stands for, and what kind of
// document it is. Each source table yields one kind of document; both lists
// share one order, so a source's kind is the kind at its own position.
namespace ombrix_memory::search_documents {

inline constexpr size_t kSourceKinds = 11;

// The kind of a search document; its text form is the `document_kind` column.
class SearchDocumentKind {
 public:
  enum Value : uint8_t {
    Person,
    Project,
    Commitment,
    OpenLoop,
    ThreadSummary,
    SessionSummary,
    MeetingRecap,
    MeetingNote,
    Brief,
    Lesson,
    PeriodSummary,
  };

  constexpr SearchDocumentKind(Value value) : value_(value) {}  // NOLINT: a kind is its value
  constexpr operator Value() const { return value_; }           // NOLINT: likewise

  // The kind whose text is exactly `text`; InvalidDocument "document_kind" otherwise.
  static std::expected<SearchDocumentKind, SearchDocumentError> parse(std::string_view text);

  // "person", "project", "commitment", "open_loop", "thread_summary",
  // "session_summary", "meeting_recap", "meeting_note", "brief", "lesson" or
  // "period_summary".
  std::string_view text() const;

 private:
  Value value_;
};

// One source row: a table and its key. Every variant is keyed by its row id
// except the brief, which is keyed by its local date ("YYYY-MM-DD").
class SourceRef {
 public:
  enum Variant : uint8_t {
    Person,
    Project,
    Commitment,
    OpenLoop,
    Thread,
    Session,
    MeetingRecap,
    SessionNote,
    Brief,
    Lesson,
    PeriodSummary,
  };

  // The row `id` of a variant keyed by id; `variant` must not be Brief.
  static SourceRef of(Variant variant, int64_t id);
  static SourceRef brief(std::string date);
  // The world-model row `id` of `table`.
  static SourceRef state(state::StateTable table, int64_t id);

  // From the stored pair. The table text must be one of the eleven exactly
  // (else InvalidDocument "source_table"). A brief takes the id text as it
  // is; every other id must be a signed 64-bit decimal: an optional "+" or
  // "-", then ASCII digits only, in range (else InvalidDocument "source_id").
  static std::expected<SourceRef, SearchDocumentError> parse(std::string_view source_table, std::string_view source_id);

  Variant variant() const { return variant_; }
  // The row id; 0 for a brief.
  int64_t id() const { return id_; }
  // The brief's date; empty for every other variant.
  const std::string& date() const { return date_; }

  // "people", "projects", "commitments", "open_loops", "threads", "sessions",
  // "meeting_recaps", "session_notes", "briefs", "lessons" or "period_summaries".
  std::string_view source_table() const;
  // The key as stored: the shortest decimal form of the id, or the date.
  std::string source_id() const;
  // The one kind of document this source yields.
  SearchDocumentKind kind() const { return static_cast<SearchDocumentKind::Value>(variant_); }

  friend bool operator==(const SourceRef&, const SourceRef&) = default;

 private:
  SourceRef(Variant variant, int64_t id, std::string date) : variant_(variant), id_(id), date_(std::move(date)) {}

  Variant variant_;
  int64_t id_;
  std::string date_;
};

}  // namespace ombrix_memory::search_documents
