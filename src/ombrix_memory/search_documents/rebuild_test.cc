#include "ombrix_memory/search_documents/rebuild.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ombrix_memory/sqlite/transaction.h"
#include "ombrix_memory/state/inserts.h"
#include "ombrix_memory/state_edit/edits.h"
#include "ombrix_memory/state_edit/remove.h"
#include "ombrix_memory/testing/projection_rows.h"
#include "ombrix_memory/testing/state_rows.h"

namespace ombrix_memory::search_documents {

void PrintTo(const RebuildOutcome& outcome, std::ostream* out) {
  static constexpr std::array<const char*, 6> kNames = {"Projected", "Unchanged", "Deleted",
                                                        "Absent",    "Deferred",  "Failed"};
  *out << kNames[outcome.kind()];
  if (!outcome.failure_class().empty()) *out << "(" << outcome.failure_class() << ")";
}

namespace {

using state::StateTable;
using testing::add_brief;
using testing::brief_payload;
using testing::document_state;
using testing::journal_row;
using testing::run;
using testing::scalar_int;
using testing::scalar_text;

constexpr int64_t kNow = 50'000;

class RebuildTest : public testing::StateMemoryTest {
 protected:
  RebuildOutcome rebuild(const SourceRef& source, int64_t now = kNow) {
    auto outcome = rebuild_source_in(db_, source, now);
    EXPECT_TRUE(outcome) << outcome.error().debug_string();
    return outcome.value_or(RebuildOutcome::failed("error"));
  }

  std::string journal(const SourceRef& source) { return journal_row(db_, source); }

  void set_journal(const SourceRef& source, std::string_view kind, std::optional<int64_t> required) {
    run(db_,
        "INSERT OR REPLACE INTO search_document_invalidations (source_table, source_id, invalidation_kind, "
        "required_owner_updated_after_ms, invalidated_at_ms) VALUES (?1, ?2, ?3, ?4, 1)",
        source.source_table(), source.source_id(), kind, required);
  }

  // Every stored column of the source's document and its links; "none" without one.
  std::string document(const SourceRef& source) {
    return scalar_text(db_,
                       "SELECT COALESCE((SELECT id || '|' || title || '|' || body || '|' || confidence || '|' || "
                       "source_updated_at_ms || '|' || is_dirty || '|' || quote(last_failure_class) || '|' || "
                       "last_projected_at_ms || '|' || created_at_ms || '|' || updated_at_ms || '|' || "
                       "(SELECT COALESCE(group_concat(event_id || ':' || weight, ','), '') FROM "
                       "(SELECT event_id, weight FROM search_document_provenance p WHERE p.document_id = d.id "
                       "ORDER BY event_id)) FROM search_documents d WHERE source_table = ?1 AND source_id = ?2), "
                       "'none')",
                       source.source_table(), source.source_id());
  }

  int64_t documents() { return scalar_int(db_, "SELECT count(*) FROM search_documents"); }

  // A person supported by `said`, projected and settled.
  SourceRef projected_person(std::string_view name) {
    const int64_t id = add_person(name);
    link("people", id, said);
    const SourceRef source = SourceRef::of(SourceRef::Person, id);
    EXPECT_EQ(rebuild(source), RebuildOutcome::Projected);
    return source;
  }

  int64_t said = add_event("Ann will send the deck by Friday");
};

TEST_F(RebuildTest, ASourceIsProjectedOnceAndThenLeftAlone) {
  auto transaction = sqlite::Transaction::begin(db_);
  ASSERT_TRUE(transaction);
  const int64_t ann = add_person("Ann");
  link("people", ann, said);
  const SourceRef source = SourceRef::of(SourceRef::Person, ann);
  EXPECT_EQ(journal(source), "source_changed null") << "the insert's own row wins over its evidence's";
  EXPECT_EQ(rebuild(source, 10), RebuildOutcome::Projected) << "inside the writer's transaction";
  ASSERT_TRUE(std::move(*transaction).commit());

  const std::string stored = document(source);
  EXPECT_EQ(stored, "1|Ann||0.85|100|0|NULL|10|10|10|" + std::to_string(said) + ":1.0");
  EXPECT_EQ(journal(source), "none");
  EXPECT_EQ(rebuild(source, 20), RebuildOutcome::Unchanged);
  EXPECT_EQ(document(source), stored) << "not even the projection time moves";
}

TEST_F(RebuildTest, ADocumentIsWrittenOnlyOnceItsSourceHasCaughtUpWithTheJournal) {
  struct Case {
    std::string kind;
    int64_t required;
    int64_t source_updated_at;
    RebuildOutcome expected;
  };
  const std::vector<Case> cases = {
      {"source_changed", 300, 300, RebuildOutcome::Projected},
      {"source_changed", 301, 300, RebuildOutcome::Deferred},
      {"evidence_changed", 300, 300, RebuildOutcome::Deferred},
      {"evidence_changed", 299, 300, RebuildOutcome::Projected},
      {"evidence_deleted", 300, 300, RebuildOutcome::Deferred},
      {"evidence_deleted", 299, 300, RebuildOutcome::Projected},
      {"source_delete", 900, 300, RebuildOutcome::Projected},
  };
  for (const Case& c : cases) {
    const int64_t id = add_person(c.kind);
    link("people", id, said);
    run(db_, "UPDATE people SET updated_at = ?2 WHERE id = ?1", id, c.source_updated_at);
    const SourceRef source = SourceRef::of(SourceRef::Person, id);
    set_journal(source, c.kind, c.required);
    const std::string name = c.kind + " " + std::to_string(c.required);
    EXPECT_EQ(rebuild(source), c.expected) << name;
    if (c.expected == RebuildOutcome::Deferred) {
      EXPECT_EQ(journal(source), c.kind + " " + std::to_string(c.required)) << name;
      EXPECT_EQ(document(source), "none") << name;
    } else {
      EXPECT_EQ(journal(source), "none") << name;
    }
  }
}

TEST_F(RebuildTest, NewEvidenceWaitsForItsOwnerSoAnOlderBuildIsNeverServed) {
  const SourceRef ann = projected_person("Ann");
  const std::string before = document(ann);
  const int64_t more = add_event("Ann moved to Berlin");
  link("people", ann.id(), more);
  EXPECT_EQ(journal(ann), "evidence_changed 100");

  EXPECT_EQ(rebuild(ann), RebuildOutcome::Deferred);
  EXPECT_EQ(document(ann), before);
  EXPECT_EQ(journal(ann), "evidence_changed 100") << "still withheld";

  run(db_, "UPDATE people SET relationship_summary = 'lives in Berlin', updated_at = 200 WHERE id = ?1", ann.id());
  EXPECT_EQ(rebuild(ann, kNow + 1), RebuildOutcome::Projected);
  EXPECT_EQ(document(ann), "1|Ann|lives in Berlin|0.85|200|0|NULL|" + std::to_string(kNow + 1) + "|" +
                               std::to_string(kNow) + "|" + std::to_string(kNow + 1) + "|" + std::to_string(said) +
                               ":1.0," + std::to_string(more) + ":1.0");
  EXPECT_EQ(journal(ann), "none");
}

TEST_F(RebuildTest, ADocumentWhoseSourceIsGoneOrUnsupportedIsDeleted) {
  const SourceRef ann = projected_person("Ann");
  const SourceRef bob = projected_person("Bob");
  run(db_, "DELETE FROM state_provenance WHERE state_table = 'people' AND state_id = ?1", ann.id());
  run(db_, "DELETE FROM people WHERE id = ?1", bob.id());
  EXPECT_EQ(journal(bob), "source_delete null");

  EXPECT_EQ(rebuild(ann), RebuildOutcome::Deleted) << "no supported evidence any more";
  EXPECT_EQ(rebuild(bob), RebuildOutcome::Deleted);
  EXPECT_EQ(documents(), 0);
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM search_document_provenance"), 0);
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM search_documents_fts WHERE search_documents_fts MATCH 'Bob'"), 0);
  EXPECT_EQ(journal(ann), "none");
  EXPECT_EQ(journal(bob), "none");
  EXPECT_EQ(rebuild(bob), RebuildOutcome::Absent);
}

TEST_F(RebuildTest, ARowLinkedTwiceToOneEventIsStillProjected) {
  // A document cites an event once; without folding the two links the build
  // would fail on the provenance's unique index at every attempt, for good.
  const int64_t deck = add_commitment("send the deck");
  link("commitments", deck, said, std::nullopt, 0.5);
  link("commitments", deck, said, "send the deck", 1.0);
  const SourceRef source = SourceRef::of(SourceRef::Commitment, deck);
  EXPECT_EQ(rebuild(source), RebuildOutcome::Projected);
  EXPECT_EQ(document(source),
            "1|Commitment|send the deck\nopen|0.7|100|0|NULL|50000|50000|50000|" + std::to_string(said) + ":1.0");
}

TEST_F(RebuildTest, ABriefLeftWithoutContentByItsEvidenceWaitsUntilItIsBuiltAgain) {
  // Deleting the one event a brief line cites leaves the brief nothing to
  // index; its old document must stay withheld, not go, until the brief's
  // writer has had the chance to rebuild it.
  struct Case {
    std::string name;
    std::string kind;
    int64_t required;  // the brief was built at 500
    bool brief_row_gone;
    RebuildOutcome expected;
  };
  const std::vector<Case> cases = {
      {"evidence deleted, not rebuilt since", "evidence_deleted", 500, false, RebuildOutcome::Deferred},
      {"evidence changed, not rebuilt since", "evidence_changed", 500, false, RebuildOutcome::Deferred},
      {"evidence deleted, rebuilt since", "evidence_deleted", 499, false, RebuildOutcome::Deleted},
      {"evidence deleted, brief row gone", "evidence_deleted", 499, true, RebuildOutcome::Deferred},
      {"the brief itself changed", "source_changed", 500, false, RebuildOutcome::Deleted},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string date = "2026-03-0" + std::to_string(i + 1);
    const int64_t cited = add_event("send the deck");
    add_brief(db_, date,
              brief_payload(R"([{"text":"Send the deck","provenance_event_id":)" + std::to_string(cited) +
                            R"(,"possibly":false}])"),
              500);
    const SourceRef brief = SourceRef::brief(date);
    EXPECT_EQ(rebuild(brief), RebuildOutcome::Projected) << c.name;
    run(db_, "DELETE FROM event_log WHERE id = ?1", cited);
    EXPECT_EQ(journal(brief), "evidence_deleted 500") << c.name;
    if (c.brief_row_gone) run(db_, "DELETE FROM briefs WHERE date = ?1", date);
    set_journal(brief, c.kind, c.required);

    EXPECT_EQ(rebuild(brief), c.expected) << c.name;
    if (c.expected == RebuildOutcome::Deferred) {
      EXPECT_EQ(journal(brief), c.kind + " " + std::to_string(c.required)) << c.name;
      EXPECT_EQ(document_state(db_, brief), "0|<null>") << c.name << ": kept, withheld by its journal row";
    } else {
      EXPECT_EQ(journal(brief), "none") << c.name;
      EXPECT_EQ(document_state(db_, brief), "none") << c.name;
    }
  }
}

TEST_F(RebuildTest, AFailedBuildHidesTheStoredDocumentUntilABuildSucceeds) {
  const SourceRef brief = SourceRef::brief("2026-03-01");
  add_brief(db_, brief.date(), "not a brief", 500);
  EXPECT_EQ(rebuild(brief), RebuildOutcome::failed("invalid_source_json"));
  EXPECT_EQ(document(brief), "none") << "nothing to mark";
  EXPECT_EQ(journal(brief), "source_changed null");

  const std::string backed = brief_payload(R"([{"text":"Send the deck","provenance_event_id":)" + std::to_string(said) +
                                           R"(,"possibly":false}])");
  run(db_, "UPDATE briefs SET payload = ?2, built_at = 600 WHERE date = ?1", brief.date(), backed);
  EXPECT_EQ(rebuild(brief, 700), RebuildOutcome::Projected);
  const int64_t id = scalar_int(db_, "SELECT id FROM search_documents WHERE source_table = 'briefs'");

  run(db_, "UPDATE briefs SET payload = '{}', built_at = 800 WHERE date = ?1", brief.date());
  EXPECT_EQ(rebuild(brief, 900), RebuildOutcome::failed("invalid_source_json"));
  EXPECT_EQ(document_state(db_, brief), "1|invalid_source_json");
  EXPECT_EQ(scalar_text(db_, "SELECT body || '|' || dirty_at_ms FROM search_documents WHERE id = ?1", id),
            "Send the deck|900")
      << "the old text stays, hidden";
  EXPECT_EQ(journal(brief), "source_changed 600");

  run(db_, "UPDATE briefs SET payload = ?2, built_at = 1000 WHERE date = ?1", brief.date(), backed);
  EXPECT_EQ(rebuild(brief, 1100), RebuildOutcome::Projected) << "a dirty document is never unchanged";
  EXPECT_EQ(document_state(db_, brief), "0|<null>");
  EXPECT_EQ(scalar_int(db_, "SELECT id FROM search_documents WHERE source_table = 'briefs'"), id);
  EXPECT_EQ(journal(brief), "none");
}

TEST_F(RebuildTest, AFailedProjectionWritesNothingAndLeavesTheJournalRow) {
  const SourceRef ann = projected_person("Ann");
  run(db_, "UPDATE people SET display_name = 'Annabel', updated_at = 200 WHERE id = ?1", ann.id());
  const std::string before = document(ann);
  testing::break_projection(db_);

  const auto failed = rebuild_source_in(db_, ann, kNow);
  ASSERT_FALSE(failed);
  ASSERT_NE(failed.error().sqlite(), nullptr);
  EXPECT_EQ(project_source_after_write(db_, ann, kNow), RebuildOutcome::failed("projection_write"));
  EXPECT_EQ(document(ann), before);
  EXPECT_EQ(journal(ann), "source_changed 100") << "the stale document stays withheld";
  EXPECT_TRUE(db_.is_autocommit()) << "the rebuild's own transaction is over";
}

TEST_F(RebuildTest, MarkingASourceDirtyJournalsTheTimeItsDocumentWasBuiltFrom) {
  const SourceRef ann = projected_person("Ann");
  set_journal(ann, "evidence_deleted", 50);
  const auto marked = mark_dirty_for_source(db_, ann, 700);
  ASSERT_TRUE(marked) << marked.error().debug_string();
  EXPECT_EQ(*marked, 1);
  EXPECT_EQ(journal(ann), "source_changed 100");

  const SourceRef nobody = SourceRef::of(SourceRef::Commitment, 42);
  ASSERT_TRUE(mark_dirty_for_source(db_, nobody, 700));
  EXPECT_EQ(journal(nobody), "source_changed null");
  EXPECT_EQ(rebuild(nobody), RebuildOutcome::Absent);

  // The form that keeps a pending row keeps its gate too.
  const SourceRef bob = projected_person("Bob");
  ASSERT_TRUE(mark_dirty_unless_pending(db_, bob, 700));
  EXPECT_EQ(journal(bob), "source_changed 100");
  set_journal(bob, "evidence_deleted", 50);
  const auto kept = mark_dirty_unless_pending(db_, bob, 800);
  ASSERT_TRUE(kept) << kept.error().to_string();
  EXPECT_EQ(*kept, 0);
  EXPECT_EQ(journal(bob), "evidence_deleted 50");
}

// The world model's writers, each as its caller uses it, and what the
// projection holds right after.
class ProjectionWritersTest : public RebuildTest {};

TEST_F(ProjectionWritersTest, EveryWriteOfAWorldModelRowReachesItsDocument) {
  const auto inserted =
      state::insert_commitment_with_quote(db_, {.description = "send the deck", .confidence = 0.6, .now = 1000},
                                          std::vector<state::EvidencePair>{{said, 1.0}}, "send the deck");
  ASSERT_TRUE(inserted) << inserted.error().to_string();
  const SourceRef deck = SourceRef::of(SourceRef::Commitment, *inserted);
  EXPECT_EQ(journal(deck), "none");
  EXPECT_EQ(scalar_text(db_, "SELECT body FROM search_documents WHERE source_id = ?1", deck.source_id()),
            "send the deck\nopen");

  state_edit::StatePatch patch;
  patch.description = "send the final deck";
  const auto updated = state_edit::update_state(db_, StateTable::Commitments, deck.id(), patch, 2000);
  ASSERT_TRUE(updated && *updated && **updated);
  EXPECT_EQ(journal(deck), "none");
  EXPECT_EQ(
      scalar_text(db_, "SELECT body || '|' || confidence FROM search_documents WHERE source_id = ?1", deck.source_id()),
      "send the final deck\nopen|1.0");

  const auto created = state_edit::create_state(db_, {StateTable::OpenLoops, "call the bank"}, 3000);
  ASSERT_TRUE(created && *created && **created);
  const SourceRef call = SourceRef::of(SourceRef::OpenLoop, ***created);
  EXPECT_EQ(journal(call), "none");
  EXPECT_EQ(scalar_text(db_, "SELECT body FROM search_documents WHERE source_table = 'open_loops'"),
            "call the bank\nother\nopen");

  const auto deleted = state_edit::delete_state(db_, StateTable::Commitments, deck.id(), 4000);
  ASSERT_TRUE(deleted && *deleted);
  EXPECT_EQ(document(deck), "none");
  EXPECT_EQ(journal(deck), "none");

  // The bare removal leaves the document to the journal, which withholds it until a rebuild deletes it.
  ASSERT_TRUE(state_edit::remove_state_row(db_, StateTable::OpenLoops, call.id()));
  EXPECT_EQ(journal(call), "source_delete null");
  EXPECT_EQ(rebuild(call), RebuildOutcome::Deleted);

  // A person or project insert only journals its row, for the reconcile pass.
  const auto person =
      state::insert_with_quote(db_, StateTable::People, {said, 1.0}, "send the deck",
                               [](sqlite::Connection& c) -> std::expected<int64_t, sqlite::SqliteError> {
                                 auto done = c.execute(
                                     "INSERT INTO people (display_name, confidence, base_confidence, "
                                     "created_at, updated_at, last_evidence_at) "
                                     "VALUES ('Ann', 0.7, 0.7, 5, 5, 5)");
                                 if (!done) return std::unexpected(done.error());
                                 return c.last_insert_rowid();
                               });
  ASSERT_TRUE(person) << person.error().to_string();
  const SourceRef ann = SourceRef::of(SourceRef::Person, *person);
  EXPECT_EQ(journal(ann), "source_changed 5") << "the quote moved the row's change time on";
  EXPECT_EQ(rebuild(ann), RebuildOutcome::Projected);
}

TEST_F(ProjectionWritersTest, AProjectionThatFailsNeverUndoesTheWrite) {
  const int64_t deck = add_commitment("send the deck");
  link("commitments", deck, said);
  const SourceRef source = SourceRef::of(SourceRef::Commitment, deck);
  EXPECT_EQ(rebuild(source), RebuildOutcome::Projected);
  const std::string before = document(source);
  testing::break_projection(db_);

  state_edit::StatePatch patch;
  patch.status = "done";
  const auto updated = state_edit::update_state(db_, StateTable::Commitments, deck, patch, 2000);
  ASSERT_TRUE(updated && *updated && **updated);
  EXPECT_EQ(scalar_text(db_, "SELECT status FROM commitments WHERE id = ?1", deck), "done");
  EXPECT_EQ(document(source), before);
  EXPECT_EQ(journal(source), "source_changed 100") << "the old document stays withheld for the reconcile pass";

  // Inside the caller's transaction, too, only the projection's own savepoint is undone.
  auto transaction = sqlite::Transaction::begin(db_);
  ASSERT_TRUE(transaction);
  const auto inserted =
      state::insert_open_loop_with_quote(db_, {.description = "reply to Ann", .now = 3000}, {said, 1.0}, std::nullopt);
  ASSERT_TRUE(inserted) << inserted.error().to_string();
  ASSERT_TRUE(std::move(*transaction).commit());
  EXPECT_EQ(scalar_text(db_, "SELECT description FROM open_loops WHERE id = ?1", *inserted), "reply to Ann");
  EXPECT_EQ(journal(SourceRef::of(SourceRef::OpenLoop, *inserted)), "source_changed null");
}

}  // namespace
}  // namespace ombrix_memory::search_documents
