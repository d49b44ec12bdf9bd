#include "ombrix_memory/entity_pages.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::entity_pages {
namespace {

using testing::column_texts;
using testing::run;
using testing::run_batch;
using testing::scalar_int;

class EntityPagesTest : public testing::MigratedMemoryTest {
 protected:
  bool person_visible(int64_t id) {
    return scalar_int(db_, "SELECT count(*) FROM people p WHERE p.id = ?1 AND " + visible_sql(false, "p"), id) == 1;
  }
  bool project_visible(int64_t id) {
    return scalar_int(db_, "SELECT count(*) FROM projects x WHERE x.id = ?1 AND " + visible_sql(true, "x"), id) == 1;
  }
};

TEST_F(EntityPagesTest, PeopleAreVisibleWhenTouchedOrConfidentAndNeitherThinNorJunk) {
  struct Case {
    std::string name;
    double confidence;
    int64_t pinned;
    std::optional<std::string> extraction_key;
    int64_t mentions;
    std::optional<std::string> person_class;
    bool visible;
  };
  const Case cases[] = {
      {"confident contact", 0.6, 0, std::nullopt, 0, "contact", true},
      {"unsure", 0.4, 0, std::nullopt, 5, std::nullopt, false},
      {"pinned, whatever its confidence", 0.1, 1, std::nullopt, 0, std::nullopt, true},
      {"thin extracted row", 0.9, 0, "person:ann", 1, std::nullopt, false},
      {"extracted row seen twice", 0.9, 0, "person:bo", 2, std::nullopt, true},
      {"other extraction keys are never thin", 0.9, 0, "mail:cy", 0, std::nullopt, true},
      {"not a person", 0.9, 0, std::nullopt, 9, "not_a_person", false},
      {"the user, even pinned", 1.0, 1, std::nullopt, 9, "self", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run(db_,
        "INSERT INTO people (display_name, confidence, created_at, updated_at, last_evidence_at, user_pinned, "
        "extraction_key, mention_count, person_class) VALUES (?1, ?2, 1, 1, 1, ?3, ?4, ?5, ?6)",
        c.name, c.confidence, c.pinned, c.extraction_key, c.mentions, c.person_class);
    EXPECT_EQ(person_visible(db_.last_insert_rowid()), c.visible);
  }
}

TEST_F(EntityPagesTest, ProjectsNamedLikeTasksOrSentencesAreJunkUnlessTouched) {
  struct Case {
    std::string name;
    int64_t edited;
    std::optional<std::string> project_class;
    bool visible;
  };
  const Case cases[] = {
      {"Harbour", 0, std::nullopt, true},
      {"Fix the login form", 0, std::nullopt, false},
      {"  MIGRATE billing", 0, std::nullopt, false},
      {"Fix the login form", 1, std::nullopt, true},
      {"Fixing login", 0, std::nullopt, true},
      {"one two three four five six seven", 0, std::nullopt, false},
      {"one two three four five six", 0, std::nullopt, true},
      {"Harbour", 0, "not_a_project", false},
      {"Harbour", 0, "media_or_public", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run(db_,
        "INSERT INTO projects (name, status, confidence, created_at, updated_at, last_evidence_at, user_edited_at, "
        "project_class) VALUES (?1, 'active', 0.7, 1, 1, 1, CASE WHEN ?2 THEN 5 END, ?3)",
        c.name, c.edited, c.project_class);
    EXPECT_EQ(project_visible(db_.last_insert_rowid()), c.visible);
  }
}

TEST_F(EntityPagesTest, RanksPublicFiguresLastThenByEngagementMentionsAndRecency) {
  run_batch(db_,
            "INSERT INTO people (id, display_name, confidence, created_at, updated_at, last_evidence_at, engagement, "
            "mention_count, last_mentioned_at, person_class) VALUES "
            "(1, 'famous', 1, 1, 1, 1, 9.0, 9, 9, 'public_figure'),"
            "(2, 'quiet', 1, 1, 1, 1, 0.0, 1, NULL, NULL),"
            "(3, 'engaged', 1, 1, 1, 1, 5.0, 1, 1, 'contact'),"
            "(4, 'talked of', 1, 1, 1, 50, 0.0, 3, NULL, 'contact'),"
            "(5, 'recent', 1, 1, 1, 1, 0.0, 1, 40, 'contact'),"
            "(6, 'quiet twin', 1, 1, 1, 1, 0.0, 1, NULL, NULL)");
  EXPECT_EQ(column_texts(db_, "SELECT p.id FROM people p ORDER BY " + rank_sql(false, "p")),
            (std::vector<std::string>{"3", "4", "5", "2", "6", "1"}));
}

TEST_F(EntityPagesTest, RecountCountsOneMentionPerSourceAndClockHourAndMarksThePage) {
  constexpr int64_t kHour = 3'600'000;
  run_batch(db_,
            "INSERT INTO people (id, display_name, confidence, created_at, updated_at, last_evidence_at, "
            "mention_count) VALUES (1, 'Nora', 0.7, 1, 1, 1, 40);"
            "INSERT INTO projects (id, name, status, confidence, created_at, updated_at, last_evidence_at) "
            "VALUES (1, 'Atlas', 'active', 0.7, 1, 1, 1)");
  const auto event = [&](int64_t ts, std::optional<std::string> app, std::string source) {
    run(db_,
        "INSERT INTO event_log (ts, source, kind, app_bundle_id, content, content_hash, last_seen_at, window_key) "
        "VALUES (?1, ?2, 'window', ?3, 'Nora', '0000000000000000', ?1, '')",
        ts, source, app);
    run(db_, "INSERT INTO state_provenance (state_table, state_id, event_id) VALUES ('people', 1, ?1)",
        db_.last_insert_rowid());
  };
  event(10 * kHour + 1, "com.chat", "capture");
  event(10 * kHour + 2, "com.chat", "capture");  // same application, same hour
  event(10 * kHour + 3, "com.mail", "capture");  // another application
  event(11 * kHour, "com.chat", "capture");      // the next hour
  event(10 * kHour + 4, std::nullopt, "gmail");  // no application: its source counts
  event(10 * kHour + 5, std::nullopt, "gmail");
  ASSERT_TRUE(recount(db_, state::StateTable::People, 1));
  EXPECT_EQ(scalar_int(db_, "SELECT mention_count FROM people WHERE id = 1"), 4);
  EXPECT_EQ(scalar_int(db_, "SELECT page_dirty FROM people WHERE id = 1"), 1);
  ASSERT_TRUE(recount(db_, state::StateTable::Projects, 1));
  EXPECT_EQ(scalar_int(db_, "SELECT mention_count FROM projects WHERE id = 1"), 0) << "the person's links are not the project's";
  EXPECT_TRUE(recount(db_, state::StateTable::Commitments, 1));
}

TEST(ProjectNameTests, FileNamesWorkItemsAndRepositoryPaths) {
  struct Case {
    std::string text;
    bool file;
    bool work_item;
    std::optional<std::string> repository;
  };
  const Case cases[] = {
      {"notes.MD", true, false, std::nullopt},
      {".rs", false, false, std::nullopt},
      {"a.b", false, false, std::nullopt},
      {"my notes.md", false, false, std::nullopt},
      {"PR #1234", false, true, std::nullopt},
      {"pull request 12", false, true, std::nullopt},
      {"Issue 7", false, true, std::nullopt},
      {"#88", false, true, std::nullopt},
      {"2024", false, true, std::nullopt},
      {"prpr 12", false, true, std::nullopt},
      {"pr", false, false, std::nullopt},
      {"test", false, false, std::nullopt},
      {"Fix:", false, true, std::nullopt},
      {"feat: login", false, true, std::nullopt},
      {"fix(ui): crash", false, true, std::nullopt},
      {"feat!: api", false, true, std::nullopt},
      {"chore/bump-deps", false, true, "bump-deps"},
      {"chore/bump deps and more", false, false, std::nullopt},
      {"src/lib/parser.rs", true, true, std::nullopt},
      {"docs/guide.md", true, true, "guide.md"},
      {"notes/plan", false, false, "plan"},
      {" acme/data-pipe ", false, false, "data-pipe"},
      {"octo/repo_", false, false, "repo"},
      {"owner/repo/sub", false, false, std::nullopt},
      {"/repo", false, false, std::nullopt},
      {"owner/", false, false, std::nullopt},
      {"a b/c", false, false, std::nullopt},
      {"octo/___", false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(source_filename(c.text), c.file);
    EXPECT_EQ(project_work_item(c.text), c.work_item);
    const std::optional<std::string_view> repository = repo_path_project(c.text);
    EXPECT_EQ(repository ? std::optional<std::string>(*repository) : std::nullopt, c.repository);
  }
}

}  // namespace
}  // namespace ombrix_memory::entity_pages
