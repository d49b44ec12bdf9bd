#include "ombrix_memory/maintenance/storage_preview.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

#include "ombrix_memory/testing/migrated_memory.h"

namespace ombrix_memory::maintenance::storage_preview {
namespace {

using ombrix_memory::testing::run;
using ombrix_memory::testing::scalar_int;

constexpr int64_t kMiB = 1'048'576;

class StoragePreviewTest : public ombrix_memory::testing::MigratedMemoryTest {
 protected:
  int64_t event(std::string_view content, std::string_view source = "capture") {
    run(db_,
        "INSERT INTO event_log (ts, source, kind, content, content_hash, last_seen_at, window_key) "
        "VALUES (1000, ?1, 'text', ?2, '0000000000000000', 1000, '')",
        source, content);
    return db_.last_insert_rowid();
  }
  // Many events at once, `bytes` of text each, all alike.
  void events(int64_t count, int64_t bytes) {
    run(db_,
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
        "INSERT INTO event_log (ts, source, kind, content, content_hash, last_seen_at, window_key) "
        "SELECT 1000, 'capture', 'text', printf('%.*c', ?2, 'x'), '0000000000000000', 1000, '' FROM n",
        count, bytes);
  }
  // Makes `event_id` an input of a dream cycle in `status`.
  void dream_input(int64_t event_id, std::string_view status, std::string_view disposition = "active") {
    const std::string cycle = "cycle-" + std::to_string(event_id);
    run(db_,
        "INSERT INTO dream_cycles (cycle_id, input_from_ts, input_to_ts, status, batch_stage, "
        "snapshot_max_arrival_seq, created_at, updated_at) VALUES (?1, 0, 2000, ?2, 'local', 0, 0, 0)",
        cycle, status);
    run(db_, "INSERT INTO dream_event_arrivals (event_id) VALUES (?1)", event_id);
    const int64_t arrival = db_.last_insert_rowid();
    const bool active = disposition == "active";
    run(db_,
        "INSERT INTO dream_cycle_inputs (cycle_id, arrival_seq, event_id, event_ts, source, content, disposition) "
        "VALUES (?1, ?2, ?3, 1000, 'capture', CASE WHEN ?5 THEN 'text' END, ?4)",
        cycle, arrival, event_id, disposition, static_cast<int64_t>(active));
  }

  StoragePreview previewed() {
    auto result = preview(db_);
    EXPECT_TRUE(result) << result.error().to_string();
    return result.value_or(StoragePreview{});
  }
};

TEST_F(StoragePreviewTest, AnEmptyMemoryIsCompleteWithNothingScanned) {
  const StoragePreview result = previewed();

  EXPECT_TRUE(result.complete);
  EXPECT_EQ(result.partial_reason, std::nullopt);
  EXPECT_EQ(result.scanned_rows, 0);
  EXPECT_EQ(result.scanned_canonical_bytes, 0);
  EXPECT_EQ(result.extra_duplicate_copy_bytes, 0);
  EXPECT_EQ(result.limits, PreviewLimits{});
  EXPECT_EQ(result.database_pages, *fts_compact::db_pages(db_));
  EXPECT_EQ(result.snapshot_at_ms % 1'000, 0);
  EXPECT_NEAR(result.snapshot_at_ms, scalar_int(db_, "SELECT unixepoch() * 1000"), 2'000);
}

TEST_F(StoragePreviewTest, SplitsRepeatedTextIntoOneKeptCopyAndExtraCopiesByProtection) {
  const std::string hundred(100, 'a');
  event(hundred);
  event(hundred, "user");
  event(hundred);
  // Letter case makes another text.
  event("Twelve bytes");
  event("twelve bytes");
  event("twelve bytes", "imported:notes");
  // An importer's name is matched exactly: this one proves nothing.
  event("ten bytes!", "Imported:notes");
  event("ten bytes!", "capture");
  // Held by a running and by a failed cycle, not by a finished one nor once deleted from it.
  dream_input(event("frozen-7"), "running");
  event("frozen-7");
  dream_input(event("frozen-8"), "failed");
  event("frozen-8");
  dream_input(event("thawed-7"), "done");
  event("thawed-7");
  dream_input(event("gone-six"), "running", "deleted_explicit");
  event("gone-six");

  const StoragePreview result = previewed();

  EXPECT_TRUE(result.complete);
  EXPECT_EQ(result.scanned_rows, 16);
  EXPECT_EQ(result.scanned_canonical_bytes, 300 + 36 + 20 + 16 + 16 + 16 + 16);
  EXPECT_EQ(result.retained_one_copy_bytes, 100 + 12 + 12 + 10 + 8 + 8 + 8 + 8);
  EXPECT_EQ(result.extra_duplicate_copy_bytes, 200 + 12 + 10 + 8 + 8 + 8 + 8);
  EXPECT_EQ(result.protected_duplicate_bytes, 200 + 12 + 8 + 8);
  EXPECT_EQ(result.uncertain_duplicate_bytes, 10 + 8 + 8);
  EXPECT_EQ(result.active_frozen_overlap_duplicate_bytes, 8 + 8);
}

TEST_F(StoragePreviewTest, StopsAtTheRowLimit) {
  events(10'001, 3);

  const StoragePreview result = previewed();

  EXPECT_FALSE(result.complete);
  EXPECT_EQ(result.partial_reason, "row_limit");
  EXPECT_EQ(result.scanned_rows, 10'000);
  EXPECT_EQ(result.scanned_canonical_bytes, 30'000);
}

TEST_F(StoragePreviewTest, StopsAtARowOverOneMebibyteOrAtEightMebibytesInAll) {
  struct Case {
    std::string name;
    int64_t rows_before;
    int64_t bytes_before;  // each
    int64_t stopping_bytes;
    std::string reason;
  };
  const Case cases[] = {
      {"a row of 2 MiB", 3, 10, 2 * kMiB, "single_row_byte_limit"},
      {"a row one byte over 1 MiB", 1, 10, kMiB + 1, "single_row_byte_limit"},
      {"eight rows of exactly 1 MiB fill the budget", 8, kMiB, 1, "total_byte_limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run(db_, "DELETE FROM event_log");
    events(c.rows_before, c.bytes_before);
    events(1, c.stopping_bytes);
    events(1, 5);  // never reached

    const StoragePreview result = previewed();

    EXPECT_FALSE(result.complete);
    EXPECT_EQ(result.partial_reason, c.reason);
    EXPECT_EQ(result.scanned_rows, c.rows_before);
    EXPECT_EQ(result.scanned_canonical_bytes, c.rows_before * c.bytes_before);
    EXPECT_EQ(result.extra_duplicate_copy_bytes, (c.rows_before - 1) * c.bytes_before);
  }
}

TEST_F(StoragePreviewTest, LeavesTheMemoryAndTheCallersTransactionAsTheyWere) {
  event("kept");
  event("kept");
  const int64_t changes = scalar_int(db_, "SELECT total_changes()");

  const StoragePreview first = previewed();
  StoragePreview second = previewed();

  EXPECT_EQ(scalar_int(db_, "SELECT total_changes()"), changes);
  EXPECT_TRUE(db_.is_autocommit());
  second.snapshot_at_ms = first.snapshot_at_ms;
  EXPECT_EQ(second, first);

  // Inside a caller's transaction only the preview's own savepoint goes.
  run(db_, "BEGIN");
  event("pending");
  EXPECT_EQ(previewed().scanned_rows, 3);
  EXPECT_FALSE(db_.is_autocommit());
  run(db_, "COMMIT");
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM event_log"), 3);
}

TEST_F(StoragePreviewTest, AFailedReadEndsThePreviewWithItsSavepointGone) {
  event("kept");
  run(db_, "DROP TABLE dream_cycle_inputs");

  auto result = preview(db_);

  ASSERT_FALSE(result);
  EXPECT_NE(result.error().to_string().find("dream_cycle_inputs"), std::string::npos) << result.error().to_string();
  EXPECT_TRUE(db_.is_autocommit());
}

TEST_F(StoragePreviewTest, JsonHasEveryKeyInOrderWithAbsentValuesAsNull) {
  events(10'001, 2);
  const StoragePreview result = previewed();

  const nlohmann::ordered_json json = to_json(result);

  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"complete", "partial_reason", "scanned_rows", "scanned_canonical_bytes",
                                            "retained_one_copy_bytes", "extra_duplicate_copy_bytes",
                                            "protected_duplicate_bytes", "uncertain_duplicate_bytes",
                                            "active_frozen_overlap_duplicate_bytes", "snapshot_at_ms", "limits",
                                            "database_pages", "frame_payload_bytes", "wal_bytes", "backup_bytes",
                                            "fts_bytes"}));
  EXPECT_EQ(json["complete"], false);
  EXPECT_EQ(json["partial_reason"], "row_limit");
  EXPECT_EQ(json["scanned_rows"], 10'000);
  EXPECT_EQ(json["limits"].dump(), R"({"rows":10000,"bytes":8388608,"single_row_bytes":1048576})");
  EXPECT_EQ(json["database_pages"].dump(),
            nlohmann::ordered_json({{"page_size", result.database_pages.page_size},
                                    {"page_count", result.database_pages.page_count},
                                    {"freelist_count", result.database_pages.freelist_count},
                                    {"auto_vacuum", 2}})
                .dump());
  for (std::string_view absent : {"frame_payload_bytes", "wal_bytes", "backup_bytes", "fts_bytes"}) {
    EXPECT_TRUE(json[std::string(absent)].is_null()) << absent;
  }
  EXPECT_TRUE(to_json(StoragePreview{})["partial_reason"].is_null());
}

}  // namespace
}  // namespace ombrix_memory::maintenance::storage_preview
