#include "ombrix_memory/maintenance/autoadd_artifacts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::maintenance {
namespace {

using testing::column_texts;
using testing::run;
using Texts = std::vector<std::string>;

constexpr int64_t kCutoff = 1'800'000'000'000;

class RemoveAutoaddArtifacts : public testing::MigratedMemoryTest {
 protected:
  // A term as an automatic addition creates it, with its canonical alias.
  int64_t term(std::string_view canonical) {
    run(db_,
        "INSERT INTO voice_terms (canonical, scope, scope_ref, provenance, created_at_ms, updated_at_ms) "
        "VALUES (?1, 'surface', 'voice_dictation', 'user', 1, 1)",
        canonical);
    const int64_t id = db_.last_insert_rowid();
    canonical_alias_[id] = alias(id, canonical);
    return id;
  }

  int64_t alias(int64_t term_id, std::string_view text) {
    run(db_, "INSERT INTO voice_term_aliases (term_id, alias, alias_normalized) VALUES (?1, ?2, lower(?2))", term_id,
        text);
    return db_.last_insert_rowid();
  }

  // The record of an addition: the alias it put on the term, and whether it created the term.
  void addition(int64_t correction, int64_t term_id, int64_t alias_id, bool created_term, int64_t at) {
    run(db_,
        "INSERT INTO dictionary_autoadd_artifacts (correction_id, term_id, alias_id, canonical_alias_id, "
        "created_term, created_at_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        correction, term_id, alias_id, canonical_alias_[term_id], static_cast<int64_t>(created_term), at);
  }

  void remove(int64_t cutoff = kCutoff) {
    auto removed = remove_autoadd_artifacts(db_, cutoff);
    ASSERT_TRUE(removed) << removed.error().to_string();
  }

  std::map<int64_t, int64_t> canonical_alias_;
};

TEST_F(RemoveAutoaddArtifacts, UndoesAdditionsSinceTheCutoffAndKeepsWhatTheUserOwnsOrHadBefore) {
  // Created since and untouched: goes whole.
  const int64_t created = term("Ombrix");
  addition(1, created, alias(created, "omnibricks"), true, kCutoff);
  // Created since, then disabled by the user: stays, owned, without the added alias.
  const int64_t changed = term("Tavrel");
  addition(2, changed, alias(changed, "travel"), true, kCutoff + 1);
  run(db_, "UPDATE voice_terms SET enabled = 0 WHERE id = ?1", changed);
  // The user's own term, given an alias since: loses the alias only.
  const int64_t users = term("Quiln");
  addition(3, users, alias(users, "quill"), false, kCutoff + 2);
  // Created before the cutoff (the user has since removed the alias it came
  // with) and given another alias since: it existed before, so it stays.
  const int64_t older = term("Sakura");
  const int64_t first_alias = alias(older, "sacra");
  addition(4, older, first_alias, true, kCutoff - 1);
  run(db_, "DELETE FROM voice_term_aliases WHERE id = ?1", first_alias);
  addition(5, older, alias(older, "sakra"), false, kCutoff + 3);
  run(db_,
      "INSERT INTO dictionary_autoadd_suppression (pair_digest, created_at_ms, reason) "
      "VALUES (zeroblob(32), ?1, 'undo'), (randomblob(32), ?2, 'capacity')",
      kCutoff - 1, kCutoff);

  remove();

  EXPECT_EQ(column_texts(db_, "SELECT canonical || ':' || enabled FROM voice_terms ORDER BY id"),
            (Texts{"Tavrel:0", "Quiln:1", "Sakura:1"}));
  EXPECT_EQ(column_texts(db_, "SELECT alias FROM voice_term_aliases ORDER BY id"),
            (Texts{"Tavrel", "Quiln", "Sakura"}));
  EXPECT_EQ(column_texts(db_,
                         "SELECT correction_id || ':' || coalesce(alias_id, 'null') "
                         "FROM dictionary_autoadd_artifacts ORDER BY correction_id"),
            (Texts{"2:null", "4:" + std::to_string(first_alias)}));
  EXPECT_EQ(column_texts(db_, "SELECT created_at_ms FROM dictionary_autoadd_suppression"),
            Texts{std::to_string(kCutoff - 1)});
}

TEST_F(RemoveAutoaddArtifacts, TheWholeMemoryWipeRemovesEveryUntouchedAddition) {
  const int64_t created = term("Ombrix");
  addition(1, created, alias(created, "omnibricks"), true, 5);

  remove(std::numeric_limits<int64_t>::min());

  EXPECT_EQ(testing::scalar_int(db_, "SELECT count(*) FROM voice_terms"), 0);
  EXPECT_EQ(testing::scalar_int(db_, "SELECT count(*) FROM voice_term_aliases"), 0);
  EXPECT_EQ(testing::scalar_int(db_, "SELECT count(*) FROM dictionary_autoadd_artifacts"), 0);
}

}  // namespace
}  // namespace ombrix_memory::maintenance
