#include "ombrix_memory/memory_notes/search.h"

#include <gtest/gtest.h>

#include <vector>

#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::memory_notes {
namespace {

using ombrix_memory::testing::run;

class NoteSearchTest : public ombrix_memory::testing::MigratedMemoryTest {
 protected:
  int64_t add_note(std::string_view text, int64_t updated_at, int64_t forgotten = 0) {
    run(db_,
        "INSERT INTO user_memory_notes (text, revision, forgotten, created_at, updated_at) VALUES (?1, 1, ?3, 0, ?2)",
        text, updated_at, forgotten);
    return db_.last_insert_rowid();
  }

  std::vector<int64_t> ids(std::string_view query, bool guarded = false,
                           const std::optional<std::set<int64_t>>& admitted = std::nullopt) {
    auto notes = search_in(db_, query, 10, guarded, admitted);
    EXPECT_TRUE(notes) << notes.error().to_string();
    std::vector<int64_t> out;
    for (const Note& note : notes.value_or(std::vector<Note>{})) out.push_back(note.id);
    return out;
  }
};

TEST_F(NoteSearchTest, LongTermsUseTheTrigramIndexShortOnesASubstringScan) {
  const int64_t coffee = add_note("Prefers oat milk in coffee", 10);
  const int64_t reviews = add_note("Ask about the PR review before Friday", 20);
  add_note("Forgotten coffee note", 30, 1);
  EXPECT_EQ(ids("coffee"), std::vector<int64_t>{coffee});
  EXPECT_EQ(ids("COFFEE"), std::vector<int64_t>{coffee});
  // A two-letter term cannot be matched by trigrams: every term is searched by substring, newest first.
  EXPECT_EQ(ids("PR coffee"), (std::vector<int64_t>{reviews, coffee}));
  EXPECT_TRUE(ids("").empty());
}

TEST_F(NoteSearchTest, AdmittedSetsAndGuardsRestrictTheNotes) {
  const int64_t first = add_note("weekly budget sync", 10);
  const int64_t second = add_note("budget owner is Dana", 20);
  EXPECT_TRUE(ids("budget", true, std::set<int64_t>{}).empty());
  EXPECT_EQ(ids("budget", true, std::set<int64_t>{second}), std::vector<int64_t>{second});
  run(db_, "UPDATE user_memory_notes SET updated_at = -5 WHERE id = ?1", first);
  EXPECT_EQ(ids("budget", true, std::set<int64_t>{first, second}), std::vector<int64_t>{second});
  EXPECT_EQ(ids("budget").size(), 2u);
}

}  // namespace
}  // namespace ombrix_memory::memory_notes
