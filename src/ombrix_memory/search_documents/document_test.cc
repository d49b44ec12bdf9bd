#include "ombrix_memory/search_documents/document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace ombrix_memory::search_documents {
namespace {

TEST(ContentDigestTest, IsFnv1aOverTitleZeroByteAndBody) {
  using namespace std::string_view_literals;
  EXPECT_EQ(content_digest("a", "b"), "e5d29919042666b2");
  // The published FNV-1a value of the single zero byte.
  EXPECT_EQ(content_digest("", ""), "af63bd4c8601b7df");
  // The separator keeps the split between title and body in the digest.
  EXPECT_NE(content_digest("ab", ""), content_digest("a", "b"));
  EXPECT_EQ(content_digest("x\0y"sv, "").size(), 16u);
}

struct GenerationCase {
  std::string kind;
  std::optional<std::string> model;
  std::optional<int64_t> at;
  std::optional<GenerationMeta> expected;  // none: refused
};

TEST(GenerationMetaTest, FromColumnsAcceptsOnlyConsistentColumns) {
  using G = GenerationMeta;
  const std::vector<GenerationCase> cases = {
      {"canonical", std::nullopt, std::nullopt, G(G::Canonical{})},
      // A canonical document has no generation time to carry; it is simply not read.
      {"canonical", std::nullopt, 5, G(G::Canonical{})},
      {"canonical", "m", std::nullopt, std::nullopt},
      {"extractive", std::nullopt, std::nullopt, G(G::Extractive{std::nullopt})},
      {"extractive", std::nullopt, 7, G(G::Extractive{7})},
      {"extractive", "m", 7, std::nullopt},
      {"model", "gpt", 9, G(G::Model{"gpt", 9})},
      {"model", "", 9, std::nullopt},
      {"model", "gpt", std::nullopt, std::nullopt},
      {"model", std::nullopt, 9, std::nullopt},
      {"Model", "gpt", 9, std::nullopt},
  };
  for (const GenerationCase& c : cases) {
    const auto meta = G::from_columns(c.kind, c.model, c.at);
    if (c.expected) {
      ASSERT_TRUE(meta) << c.kind;
      EXPECT_EQ(*meta, *c.expected) << c.kind;
    } else {
      ASSERT_FALSE(meta) << c.kind << " " << c.model.value_or("-");
      EXPECT_EQ(meta.error().to_string(), "invalid document: generation_metadata");
    }
  }
  const G model(G::Model{"gpt", 9});
  EXPECT_EQ(model.kind_text(), "model");
  EXPECT_EQ(model.model_name(), "gpt");
  EXPECT_EQ(model.generated_at_ms(), 9);
}

TEST(EvidenceRefTest, SortKeyOrdersKindsAndKeysAsBytes) {
  std::vector<EvidenceRef> evidence = {
      EvidenceRef::of(EvidenceRef::TranscriptSegment, 1, 1.0),
      EvidenceRef::of(EvidenceRef::Event, 9, 1.0),
      EvidenceRef::of(EvidenceRef::Event, 10, 1.0),
      EvidenceRef::brief("2026-01-02", 0.5),
      EvidenceRef::of(EvidenceRef::FeedbackEvent, 3, 1.0),
      EvidenceRef::of(EvidenceRef::SessionNote, 2, 1.0),
  };
  std::ranges::stable_sort(evidence, {}, evidence_sort_key);
  std::vector<std::string> order;
  for (const EvidenceRef& item : evidence) order.push_back(std::string(item.kind_text()) + ":" + item.key_text());
  EXPECT_EQ(order, (std::vector<std::string>{"brief:2026-01-02", "event:10", "event:9", "feedback_event:3",
                                             "session_note:2", "transcript_segment:1"}));
  EXPECT_NE(EvidenceRef::of(EvidenceRef::Event, 1, 1.0), EvidenceRef::of(EvidenceRef::Event, 1, 0.999));
  EXPECT_NE(EvidenceRef::of(EvidenceRef::Event, 1, 1.0), EvidenceRef::of(EvidenceRef::Session, 1, 1.0));
}

}  // namespace
}  // namespace ombrix_memory::search_documents
