#include "ombrix_memory/backup/entry_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ombrix_memory::backup {
namespace {

TEST(ClassifyEntryTest, ReadsEverythingFromTheName) {
  struct Case {
    std::string name;
    std::optional<EntryName> expected;
  };
  const auto entry = [](std::string key, std::optional<uint32_t> target, int64_t ts, uint64_t generation,
                        bool set_aside, EntryKind kind) {
    return std::optional<EntryName>(EntryName{std::move(key), target, ts, generation, set_aside, kind});
  };
  const Case cases[] = {
      {"backup-5-abc.db", entry("5-abc", std::nullopt, 5, 0, false, EntryKind::Final)},
      {"backup-5-abcG12.db", entry("5-abc", std::nullopt, 5, 12, false, EntryKind::Final)},
      {"backup-5-abcGx.db", entry("5-abcGx", std::nullopt, 5, 0, false, EntryKind::Final)},
      {"backup-5-abcM136G3.db", entry("5-abcM136", 136, 5, 3, false, EntryKind::Final)},
      {"backup-5-abcM136RG2.db", entry("5-abcM136R", 136, 5, 2, true, EntryKind::Final)},
      {"backup-5-abcR.db", entry("5-abcR", std::nullopt, 5, 0, false, EntryKind::Final)},
      {"backup-5-M136.db", entry("5-M136", std::nullopt, 5, 0, false, EntryKind::Final)},
      {"backup-5-G7.db", entry("5-G7", std::nullopt, 5, 0, false, EntryKind::Final)},
      {"backup-5-abcM99999999999.db", entry("5-abcM99999999999", std::nullopt, 5, 0, false, EntryKind::Final)},
      {"backup-5-abc.db-wal", entry("5-abc", std::nullopt, 5, 0, false, EntryKind::SideFile)},
      {"backup-5-abcG4.db-journal", entry("5-abc", std::nullopt, 5, 4, false, EntryKind::SideFile)},
      {".backup-5-abcG3.tmp", entry("5-abcG3", std::nullopt, 5, 0, false, EntryKind::Temporary)},
      {".backup-5-abcM136.tmp-journal", entry("5-abcM136", 136, 5, 0, false, EntryKind::Temporary)},
      {"backup-1800000000000-0a1b2c3d4e5f60718293a4b5G1.db",
       entry("1800000000000-0a1b2c3d4e5f60718293a4b5", std::nullopt, 1800000000000, 1, false, EntryKind::Final)},
      {"backup-5-abc.db-WAL", std::nullopt},
      {"backup-5-abc.db.bak", std::nullopt},
      {"backup-5-abc.db-", std::nullopt},
      {".backup-5-abc.tmpx", std::nullopt},
      {".backup-5-abc", std::nullopt},
      {"backup--5-abc.db", std::nullopt},
      {"backup-5-.db", std::nullopt},
      {"backup-5-ab_c.db", std::nullopt},
      {"backup-x-abc.db", std::nullopt},
      {"backup-5.db", std::nullopt},
      {"backup-99999999999999999999-abc.db", std::nullopt},
      {"notes.txt", std::nullopt},
      {"backup-5-abc\xff.db", std::nullopt},
      {"..", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classify_entry("/backups/" + c.name), c.expected) << c.name;
  }
}

TEST(ClassifyEntryTest, OnlyTheLastComponentCounts) {
  EXPECT_EQ(classify_entry("/backup-1-x.db/notes.txt"), std::nullopt);
  EXPECT_EQ(classify_entry("/somewhere/else/backup-1-x.db")->key, "1-x");
  EXPECT_EQ(classify_entry("/"), std::nullopt);
}

}  // namespace
}  // namespace ombrix_memory::backup
