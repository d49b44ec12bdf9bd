#include "ombrix_memory/memory_import/recall.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::memory_import::recall {
namespace {

using ombrix_memory::testing::run;

class ImportRecallTest : public ombrix_memory::testing::MigratedMemoryTest {
 protected:
  ImportRecallTest() {
    run(db_,
        "INSERT INTO memory_imports (id, origin, provenance, format, via, package_bytes, package_xxh64, item_count, "
        "created_at) VALUES (1, 'claude', 'imported:claude', 'ombrix-memory-import/v1', 'ui', 1, '0', 1, 1)");
  }

  int64_t add_item(std::string_view section, std::string_view name, std::optional<std::string> summary,
                   double confidence, std::string_view status = "active",
                   std::optional<std::string> aliases = std::nullopt) {
    run(db_,
        "INSERT INTO memory_import_items (import_id, package_item, section, name, summary, aliases, status, "
        "confidence, requested_confidence, match_key, created_at) "
        "VALUES (1, 'x', ?1, ?2, ?3, ?4, ?5, ?6, 'medium', ?2, 1)",
        section, name, summary, aliases, status, confidence);
    return db_.last_insert_rowid();
  }

  std::vector<int64_t> ids(std::vector<std::string> words, double floor = 0.5,
                           const std::optional<std::set<int64_t>>& admitted = std::nullopt) {
    auto matches = search_imported_admitted(db_, words, 10, admitted, floor);
    EXPECT_TRUE(matches) << matches.error().to_string();
    std::vector<int64_t> out;
    for (const ImportedMatch& match : matches.value_or(std::vector<ImportedMatch>{})) out.push_back(match.id);
    return out;
  }
};

TEST_F(ImportRecallTest, MoreWordsMatchedFirstThenNewest) {
  const int64_t two_old = add_item("goal", "Ship the budget tool", std::nullopt, 0.6);
  const int64_t three = add_item("goal", "Budget tool for Acme", std::nullopt, 0.6);
  const int64_t two_new = add_item("goal", "Budget tool", std::nullopt, 0.6);
  add_item("goal", "Budget tool retired", std::nullopt, 0.6, "superseded");
  add_item("goal", "Budget tool maybe", std::nullopt, 0.3);
  const int64_t aliased = add_item("entity", "Acme Corp", std::nullopt, 0.6, "active", "[\"acme inc\"]");
  EXPECT_EQ(ids({"Budget", "tool", "acme"}), (std::vector<int64_t>{three, two_new, two_old, aliased}));
  EXPECT_EQ(ids({"ACME", "INC"}), (std::vector<int64_t>{aliased, three}));
  EXPECT_EQ(ids({"maybe"}, 0.3).size(), 1u);
  EXPECT_TRUE(ids({"", ""}).empty());
  EXPECT_TRUE(ids({"budget"}, 0.5, std::set<int64_t>{}).empty());
  EXPECT_EQ(ids({"budget"}, 0.5, std::set<int64_t>{two_old}), std::vector<int64_t>{two_old});
}

TEST(ImportedMatchBodyTest, RendersOneLine) {
  const ImportedMatch style{.section = package::Section::WorkingStyle, .name = "Prefers written updates",
                            .status = "active"};
  EXPECT_EQ(style.body(), "working style: Prefers written updates [active]");
  const ImportedMatch person{.section = package::Section::Entity, .kind = "person", .name = "Jane Doe",
                             .summary = "Runs the design team", .status = "active"};
  EXPECT_EQ(person.body(), "entity (person): Jane Doe — Runs the design team [active]");
  const ImportedMatch same{.section = package::Section::Entity, .kind = "person", .name = "Jane Doe",
                           .summary = "Jane Doe", .status = "active"};
  EXPECT_EQ(same.body(), "entity (person): Jane Doe [active]");
  const ImportedMatch relation{.section = package::Section::Relationship, .kind = "works_with", .name = "Jane Doe",
                               .target = "Acme", .status = "past"};
  EXPECT_EQ(relation.body(), "relationship (works_with): Jane Doe → Acme [past]");
}

}  // namespace
}  // namespace ombrix_memory::memory_import::recall
