#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "ombrix_memory/maintenance/fts_compact/pages.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// How much of the memory is repeated captured text, measured without changing anything.
namespace ombrix_memory::maintenance::storage_preview {

struct PreviewLimits {
  int64_t rows = 10'000;
  int64_t bytes = 8'388'608;
  int64_t single_row_bytes = 1'048'576;

  friend bool operator==(const PreviewLimits&, const PreviewLimits&) = default;
};

struct StoragePreview {
  bool complete = true;
  // Why the scan stopped early: "row_limit", "single_row_byte_limit" or "total_byte_limit".
  std::optional<std::string> partial_reason;
  int64_t scanned_rows = 0;
  int64_t scanned_canonical_bytes = 0;
  // One copy of each distinct text.
  int64_t retained_one_copy_bytes = 0;
  int64_t extra_duplicate_copy_bytes = 0;
  // Extra copies of texts the user wrote or imported, or that a running or
  // failed dream cycle holds as an active input.
  int64_t protected_duplicate_bytes = 0;
  int64_t uncertain_duplicate_bytes = 0;
  // Extra copies of texts a running or failed dream cycle holds as an active input.
  int64_t active_frozen_overlap_duplicate_bytes = 0;
  // The database's own clock, whole seconds in milliseconds.
  int64_t snapshot_at_ms = 0;
  PreviewLimits limits;
  fts_compact::DbPages database_pages;
  // Never measured by the preview: always absent.
  std::optional<int64_t> frame_payload_bytes;
  std::optional<int64_t> wal_bytes;
  std::optional<int64_t> backup_bytes;
  std::optional<int64_t> fts_bytes;

  friend bool operator==(const StoragePreview&, const StoragePreview&) = default;
};

// Reads the text of the first events by id, at most 10,000 of them, 8 MiB in
// all and 1 MiB each, groups byte-identical texts and sums what the extra
// copies take. Everything is read inside a savepoint that is always rolled
// back, so the memory is left exactly as it was; the first error ends it.
std::expected<StoragePreview, sqlite::SqliteError> preview(sqlite::Connection& connection);

// The preview's JSON object: every field in order, the limits and pages as
// nested objects, what is absent as null.
nlohmann::ordered_json to_json(const StoragePreview& preview);

}  // namespace ombrix_memory::maintenance::storage_preview
