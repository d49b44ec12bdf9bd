#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ombrix_memory/search_documents/error.h"
#include "ombrix_memory/search_documents/source_ref.h"

// A search document as the builders make it and the store writes it.
namespace ombrix_memory::search_documents {

// How a document's text was made: taken from the source as it stands
// (canonical), picked out of it (extractive), or written by a model.
class GenerationMeta {
 public:
  struct Canonical {
    friend bool operator==(const Canonical&, const Canonical&) = default;
  };
  struct Extractive {
    std::optional<int64_t> generated_at_ms;
    friend bool operator==(const Extractive&, const Extractive&) = default;
  };
  struct Model {
    std::string name;  // never empty in a stored document
    int64_t generated_at_ms = 0;
    friend bool operator==(const Model&, const Model&) = default;
  };
  using Value = std::variant<Canonical, Extractive, Model>;

  GenerationMeta() : value_(Canonical{}) {}
  GenerationMeta(Canonical canonical) : value_(canonical) {}     // NOLINT: a meta is its value
  GenerationMeta(Extractive extractive) : value_(extractive) {}  // NOLINT: likewise
  GenerationMeta(Model model) : value_(std::move(model)) {}      // NOLINT: likewise

  // From the stored columns: "canonical" without a model; "extractive"
  // without a model, with or without a time; "model" with a non-empty model
  // name and a time. Anything else is InvalidDocument "generation_metadata".
  static std::expected<GenerationMeta, SearchDocumentError> from_columns(std::string_view kind,
                                                                         const std::optional<std::string>& model,
                                                                         std::optional<int64_t> generated_at_ms);

  const Value& value() const { return value_; }
  // The `generation_kind` column: "canonical", "extractive" or "model".
  std::string_view kind_text() const;
  // The `generation_model` column: the model name of a model document.
  std::optional<std::string_view> model_name() const;
  // The `generated_at_ms` column.
  std::optional<int64_t> generated_at_ms() const;

  friend bool operator==(const GenerationMeta&, const GenerationMeta&) = default;

 private:
  Value value_;
};

// One piece of evidence behind a document: a row it was derived from, and
// that row's share of it, in (0, 1].
class EvidenceRef {
 public:
  // In the order of the provenance table's target columns.
  enum Target : uint8_t { Event, Session, TranscriptSegment, SessionNote, MeetingRecap, Brief, FeedbackEvent };

  // A target keyed by row id; `target` must not be Brief.
  static EvidenceRef of(Target target, int64_t id, double weight);
  static EvidenceRef brief(std::string date, double weight);

  Target target() const { return target_; }
  // The row id; 0 for a brief.
  int64_t id() const { return id_; }
  // The brief's date; empty for every other target.
  const std::string& date() const { return date_; }
  double weight() const { return weight_; }

  // The `evidence_kind` text: "event", "session", "transcript_segment",
  // "session_note", "meeting_recap", "brief" or "feedback_event".
  std::string_view kind_text() const;
  // The key as text: the decimal id, or the brief's date.
  std::string key_text() const;

  // Same target, key and weight (weights compared as numbers).
  friend bool operator==(const EvidenceRef&, const EvidenceRef&) = default;

 private:
  EvidenceRef(Target target, int64_t id, std::string date, double weight)
      : target_(target), id_(id), date_(std::move(date)), weight_(weight) {}

  Target target_;
  int64_t id_;
  std::string date_;
  double weight_;
};

// The `evidence_kind` text of a target.
std::string_view evidence_kind_text(EvidenceRef::Target target);

// (kind text, key text), compared as byte strings: the order in which two
// evidence lists are compared, so that "10" sorts before "9".
std::pair<std::string_view, std::string> evidence_sort_key(const EvidenceRef& evidence);

// A finished document, ready to be written as its source's one document.
struct BuiltDocument {
  SourceRef source;
  SearchDocumentKind kind;  // the one paired with `source`
  std::string title;
  std::string body;
  // Both present or both absent; when present the end lies after the start.
  std::optional<int64_t> period_start_ms;
  std::optional<int64_t> period_end_ms;
  double confidence = 0.0;
  GenerationMeta generation;
  std::vector<EvidenceRef> evidence;  // in the builder's order
  int64_t source_updated_at_ms = 0;   // the source's change time the build saw

  friend bool operator==(const BuiltDocument&, const BuiltDocument&) = default;
};

// The stored digest of a document's text: 64-bit FNV-1a over the title's
// bytes, one zero byte and the body's bytes, as 16 lower-case hex digits.
std::string content_digest(std::string_view title, std::string_view body);

}  // namespace ombrix_memory::search_documents
