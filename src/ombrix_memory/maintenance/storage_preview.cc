#include "ombrix_memory/maintenance/storage_preview.h"

#include <nlohmann/json.hpp>

#include <string_view>
#include <unordered_map>
#include <utility>

#include "ombrix_base/try.h"
#include "ombrix_memory/sqlite/blob_reader.h"
#include "ombrix_memory/sqlite/row_columns.h"
#include "ombrix_memory/sqlite/transaction.h"

namespace ombrix_memory::maintenance::storage_preview {
namespace {

constexpr PreviewLimits kLimits;

// Each event in id order, whether a running or failed dream cycle holds it as
// an active input, and whether the user wrote or imported it. One row more
// than the limit, so that a scan stopped by it can tell.
constexpr std::string_view kEvents = R"SQL(
SELECT e.id,
       EXISTS (SELECT 1 FROM dream_event_arrivals a
               JOIN dream_cycle_inputs i ON i.arrival_seq = a.arrival_seq
               JOIN dream_cycles c ON c.cycle_id = i.cycle_id
               WHERE a.event_id = e.id AND i.disposition = 'active' AND c.status IN ('running', 'failed')),
       e.source = 'user' OR substr(e.source, 1, 9) = 'imported:'
FROM event_log e ORDER BY e.id LIMIT CAST(?1 AS INTEGER)
)SQL";

struct Event {
  int64_t id = 0;
  bool dream_input = false;
  bool user_or_imported = false;
};

struct Copies {
  int64_t count = 0;
  bool dream_input = false;
  bool kept_for_sure = false;  // a dream input, or written or imported by the user
};

std::expected<Event, sqlite::SqliteError> read_event(const sqlite::Statement& row) {
  sqlite::RowColumns columns(row);
  Event event{columns.integer(0), columns.integer(1) != 0, columns.integer(2) != 0};
  return columns.checked(event);
}

void stop(StoragePreview& out, std::string reason) {
  out.complete = false;
  out.partial_reason = std::move(reason);
}

// Everything the preview reads, inside the caller's savepoint.
std::expected<StoragePreview, sqlite::SqliteError> scan(sqlite::Connection& connection) {
  StoragePreview out;
  out.database_pages = OMBRIX_TRY(fts_compact::db_pages(connection));
  out.snapshot_at_ms = OMBRIX_TRY(connection.query_row(
      "SELECT unixepoch() * 1000", [](const sqlite::Statement& row) { return row.column_int64(0); }));
  const std::vector<Event> events = OMBRIX_TRY(connection.query_rows(kEvents, read_event, kLimits.rows + 1));

  std::unordered_map<std::string, Copies> texts;
  for (const Event& event : events) {
    if (out.scanned_rows == kLimits.rows) {
      stop(out, "row_limit");
      break;
    }
    const auto content = OMBRIX_TRY(sqlite::BlobReader::open(connection, "main", "event_log", "content", event.id));
    const int64_t size = content.size();
    if (size > kLimits.single_row_bytes) {
      stop(out, "single_row_byte_limit");
      break;
    }
    if (out.scanned_canonical_bytes + size > kLimits.bytes) {
      stop(out, "total_byte_limit");
      break;
    }
    Copies& copies = texts[OMBRIX_TRY(content.read_all())];
    ++copies.count;
    copies.dream_input = copies.dream_input || event.dream_input;
    copies.kept_for_sure = copies.kept_for_sure || event.dream_input || event.user_or_imported;
    out.scanned_canonical_bytes += size;
    ++out.scanned_rows;
  }

  for (const auto& [text, copies] : texts) {
    const auto length = static_cast<int64_t>(text.size());
    const int64_t extra = length * (copies.count - 1);
    out.retained_one_copy_bytes += length;
    if (copies.kept_for_sure) out.protected_duplicate_bytes += extra;
    if (copies.dream_input) out.active_frozen_overlap_duplicate_bytes += extra;
  }
  out.extra_duplicate_copy_bytes = out.scanned_canonical_bytes - out.retained_one_copy_bytes;
  out.uncertain_duplicate_bytes = out.extra_duplicate_copy_bytes - out.protected_duplicate_bytes;
  return out;
}

}  // namespace

std::expected<StoragePreview, sqlite::SqliteError> preview(sqlite::Connection& connection) {
  auto savepoint = OMBRIX_TRY(sqlite::Transaction::savepoint(connection, "ombrix_storage_preview"));
  auto scanned = scan(connection);
  auto rolled_back = std::move(savepoint).roll_back();
  if (scanned && !rolled_back) return std::unexpected(std::move(rolled_back.error()));
  return scanned;
}

nlohmann::ordered_json to_json(const StoragePreview& preview) {
  auto optional = [](const auto& value) { return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(); };
  const fts_compact::DbPages& pages = preview.database_pages;
  nlohmann::ordered_json json;
  json["complete"] = preview.complete;
  json["partial_reason"] = optional(preview.partial_reason);
  json["scanned_rows"] = preview.scanned_rows;
  json["scanned_canonical_bytes"] = preview.scanned_canonical_bytes;
  json["retained_one_copy_bytes"] = preview.retained_one_copy_bytes;
  json["extra_duplicate_copy_bytes"] = preview.extra_duplicate_copy_bytes;
  json["protected_duplicate_bytes"] = preview.protected_duplicate_bytes;
  json["uncertain_duplicate_bytes"] = preview.uncertain_duplicate_bytes;
  json["active_frozen_overlap_duplicate_bytes"] = preview.active_frozen_overlap_duplicate_bytes;
  json["snapshot_at_ms"] = preview.snapshot_at_ms;
  json["limits"] = {{"rows", preview.limits.rows},
                    {"bytes", preview.limits.bytes},
                    {"single_row_bytes", preview.limits.single_row_bytes}};
  json["database_pages"] = {{"page_size", pages.page_size},
                            {"page_count", pages.page_count},
                            {"freelist_count", pages.freelist_count},
                            {"auto_vacuum", pages.auto_vacuum}};
  json["frame_payload_bytes"] = optional(preview.frame_payload_bytes);
  json["wal_bytes"] = optional(preview.wal_bytes);
  json["backup_bytes"] = optional(preview.backup_bytes);
  json["fts_bytes"] = optional(preview.fts_bytes);
  return json;
}

}  // namespace ombrix_memory::maintenance::storage_preview
