#include "ombrix_memory/search_documents/document.h"

#include <array>
#include <cassert>

#include "ombrix_memory/hex.h"

namespace ombrix_memory::search_documents {
namespace {

constexpr std::array<std::string_view, 7> kEvidenceKinds = {
    "event", "session", "transcript_segment", "session_note", "meeting_recap", "brief", "feedback_event",
};

constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;

uint64_t fnv1a(uint64_t hash, std::string_view bytes) {
  for (const char byte : bytes) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= kFnvPrime;
  }
  return hash;
}

}  // namespace

std::expected<GenerationMeta, SearchDocumentError> GenerationMeta::from_columns(
    std::string_view kind, const std::optional<std::string>& model, std::optional<int64_t> generated_at_ms) {
  if (kind == "canonical" && !model) return GenerationMeta(Canonical{});
  if (kind == "extractive" && !model) return GenerationMeta(Extractive{generated_at_ms});
  if (kind == "model" && model && !model->empty() && generated_at_ms) {
    return GenerationMeta(Model{*model, *generated_at_ms});
  }
  return std::unexpected(SearchDocumentError::invalid("generation_metadata"));
}

std::string_view GenerationMeta::kind_text() const {
  static constexpr std::array<std::string_view, 3> kTexts = {"canonical", "extractive", "model"};
  return kTexts[value_.index()];
}

std::optional<std::string_view> GenerationMeta::model_name() const {
  if (const Model* model = std::get_if<Model>(&value_)) return model->name;
  return std::nullopt;
}

std::optional<int64_t> GenerationMeta::generated_at_ms() const {
  if (const Model* model = std::get_if<Model>(&value_)) return model->generated_at_ms;
  if (const Extractive* extractive = std::get_if<Extractive>(&value_)) return extractive->generated_at_ms;
  return std::nullopt;
}

EvidenceRef EvidenceRef::of(Target target, int64_t id, double weight) {
  assert(target != Brief);
  return EvidenceRef(target, id, {}, weight);
}

EvidenceRef EvidenceRef::brief(std::string date, double weight) {
  return EvidenceRef(Brief, 0, std::move(date), weight);
}

std::string_view evidence_kind_text(EvidenceRef::Target target) { return kEvidenceKinds[target]; }

std::string_view EvidenceRef::kind_text() const { return evidence_kind_text(target_); }

std::string EvidenceRef::key_text() const { return target_ == Brief ? date_ : std::to_string(id_); }

std::pair<std::string_view, std::string> evidence_sort_key(const EvidenceRef& evidence) {
  return {evidence.kind_text(), evidence.key_text()};
}

std::string content_digest(std::string_view title, std::string_view body) {
  const uint64_t hash = fnv1a(fnv1a(fnv1a(kFnvOffsetBasis, title), std::string_view("\0", 1)), body);
  std::string hex(16, '0');
  for (size_t i = 0; i < hex.size(); ++i) hex[i] = hex_digit(static_cast<unsigned>(hash >> (60 - 4 * i)));
  return hex;
}

}  // namespace ombrix_memory::search_documents
