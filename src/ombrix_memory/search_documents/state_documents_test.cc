#include "ombrix_memory/search_documents/state_documents.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ombrix_memory/search_documents/build.h"
#include "ombrix_memory/testing/state_rows.h"

namespace ombrix_memory::search_documents {
namespace {

using testing::run;

class StateDocumentsTest : public testing::StateMemoryTest {
 protected:
  // The built document, or none when the build was Missing.
  std::optional<BuiltDocument> build(const SourceRef& source) {
    auto outcome = build_source(db_, source);
    EXPECT_TRUE(outcome) << outcome.error().debug_string();
    if (!outcome) return std::nullopt;
    EXPECT_TRUE(outcome->document() || std::holds_alternative<BuildOutcome::Missing>(outcome->value()));
    return outcome->document() ? std::optional(*outcome->document()) : std::nullopt;
  }

  // "title|body" of the built document, or "missing".
  std::string text_of(const SourceRef& source) {
    const std::optional<BuiltDocument> document = build(source);
    return document ? document->title + "|" + document->body : "missing";
  }

  int64_t supported_person(std::string_view name, double confidence = 0.7) {
    const int64_t id = add_person(name, confidence);
    link("people", id, said);
    return id;
  }

  void set(std::string_view table, std::string_view column, int64_t id, std::optional<std::string> value) {
    run(db_, "UPDATE " + std::string(table) + " SET " + std::string(column) + " = ?2 WHERE id = ?1", id, value);
  }

  int64_t said = add_event("Ann said she will send the deck");
};

TEST_F(StateDocumentsTest, APersonIsHerNameOverHerSummaryAndWhatIsPending) {
  const int64_t ann = supported_person("Ann");
  EXPECT_EQ(text_of(SourceRef::of(SourceRef::Person, ann)), "Ann|") << "no summary columns";

  set("people", "relationship_summary", ann, " \u200b");
  set("people", "pending_from_them", ann, "the signed contract");
  EXPECT_EQ(text_of(SourceRef::of(SourceRef::Person, ann)), "Ann|the signed contract");

  set("people", "relationship_summary", ann, "Designer at Atlas");
  set("people", "pending_from_me", ann, "feedback on the deck");
  const std::optional<BuiltDocument> document = build(SourceRef::of(SourceRef::Person, ann));
  ASSERT_TRUE(document);
  EXPECT_EQ(document->body, "Designer at Atlas\nfeedback on the deck\nthe signed contract");
  EXPECT_EQ(document->kind, SearchDocumentKind::Person);
  EXPECT_EQ(document->generation, GenerationMeta());
  EXPECT_EQ(document->evidence, std::vector<EvidenceRef>{EvidenceRef::of(EvidenceRef::Event, said, 1.0)});
  EXPECT_EQ(document->source_updated_at_ms, 100);
  EXPECT_FALSE(document->period_start_ms);

  // Nothing but blanks and hidden characters is no document at all.
  const int64_t blank = supported_person("\u200b ");
  set("people", "relationship_summary", blank, "\u2060");
  EXPECT_EQ(text_of(SourceRef::of(SourceRef::Person, blank)), "missing");
  EXPECT_EQ(text_of(SourceRef::of(SourceRef::Person, 999)), "missing");
}

TEST_F(StateDocumentsTest, TextTakenFromTheRowIsSanitizedButFixedTitlesAreNot) {
  const int64_t ann = supported_person("A\u200bnn");
  set("people", "relationship_summary", ann, "password=correct-horse-battery");
  EXPECT_EQ(text_of(SourceRef::of(SourceRef::Person, ann)), "Ann|password=[redacted]");

  const int64_t deck = add_commitment("");
  link("commitments", deck, said);
  EXPECT_EQ(text_of(SourceRef::of(SourceRef::Commitment, deck)), "Commitment|open") << "an empty description";

  const int64_t loop = add_open_loop("reply to\u200b Ann");
  link("open_loops", loop, said);
  EXPECT_EQ(text_of(SourceRef::of(SourceRef::OpenLoop, loop)), "Open loop|reply to Ann\nreply_needed\nopen");

  const int64_t atlas = add_project("Atlas");
  link("projects", atlas, said);
  set("projects", "summary", atlas, "The redesign");
  EXPECT_EQ(text_of(SourceRef::of(SourceRef::Project, atlas)), "Atlas|active\nThe redesign");
}

TEST_F(StateDocumentsTest, PeopleAndProjectsWithAVisiblePageCarryTheShownConfidence) {
  struct Case {
    std::string name;
    double stored;
    bool self;  // the user's own row never has a page
    double expected;
  };
  const std::vector<Case> cases = {
      {"visible, low", 0.6, false, 0.85},
      {"visible, high", 0.9, false, 0.9},
      {"not visible", 0.6, true, 0.6},
      {"below the visibility floor", 0.4, false, 0.4},
  };
  for (const Case& c : cases) {
    const int64_t person = supported_person(c.name, c.stored);
    if (c.self) set("people", "person_class", person, "self");
    const std::optional<BuiltDocument> document = build(SourceRef::of(SourceRef::Person, person));
    ASSERT_TRUE(document) << c.name;
    EXPECT_DOUBLE_EQ(document->confidence, c.expected) << c.name;
  }
  const int64_t atlas = add_project("Atlas", 0.6);
  link("projects", atlas, said);
  const std::optional<BuiltDocument> project = build(SourceRef::of(SourceRef::Project, atlas));
  ASSERT_TRUE(project);
  EXPECT_DOUBLE_EQ(project->confidence, 0.85);

  const int64_t deck = add_commitment("send the deck", 0.6);
  link("commitments", deck, said);
  const std::optional<BuiltDocument> commitment = build(SourceRef::of(SourceRef::Commitment, deck));
  ASSERT_TRUE(commitment);
  EXPECT_DOUBLE_EQ(commitment->confidence, 0.6) << "commitments keep their stored confidence";
}

TEST_F(StateDocumentsTest, ARowWithoutSupportedEvidenceHasNoDocumentUnlessPinned) {
  const int64_t deck = add_commitment("send the deck");
  EXPECT_EQ(text_of(SourceRef::of(SourceRef::Commitment, deck)), "missing") << "no links at all";
  link("commitments", deck, said, "words the event never held");
  EXPECT_EQ(text_of(SourceRef::of(SourceRef::Commitment, deck)), "missing") << "only a failing quote";

  pin("commitments", deck, /*wording_edited=*/true);
  const std::optional<BuiltDocument> pinned = build(SourceRef::of(SourceRef::Commitment, deck));
  ASSERT_TRUE(pinned);
  EXPECT_TRUE(pinned->evidence.empty()) << "a reworded pin keeps no proof from old evidence";
}

}  // namespace
}  // namespace ombrix_memory::search_documents
