#include "ombrix_memory/search_documents/schema.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "ombrix_base/try.h"
#include "ombrix_memory/atomic_scope.h"
#include "ombrix_memory/embedded/sql_files.h"
#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory::search_documents {
namespace {

using sqlite::SqliteError;

// The migration that creates the projection. A trigger that a later one
// redefined keeps its later definition as long as it exists.
constexpr int32_t kProjectionMigration = 21;

// Added by a later migration, so that replacing one document's links visits only its own rows.
constexpr std::string_view kOwnerIndex =
    "CREATE INDEX IF NOT EXISTS idx_search_document_provenance_owner ON search_document_provenance (document_id);\n";

// Statement openings of the migration, each written at the start of its line.
constexpr std::array<std::string_view, 5> kCreates = {
    "CREATE TABLE ", "CREATE INDEX ", "CREATE UNIQUE INDEX ", "CREATE VIRTUAL TABLE ", "CREATE TRIGGER ",
};

std::string_view migration_text() {
  const auto files = embedded::sql_files();
  const auto file =
      std::ranges::find_if(files, [](const embedded::SqlFile& f) { return f.version == kProjectionMigration; });
  return file == files.end() ? std::string_view() : file->sql;
}

std::string if_not_exists(std::string_view sql) {
  std::string out;
  out.reserve(sql.size() + 2048);
  while (!sql.empty()) {
    const size_t end = sql.find('\n');
    const std::string_view line = sql.substr(0, end == std::string_view::npos ? sql.size() : end + 1);
    sql.remove_prefix(line.size());
    const auto create = std::ranges::find_if(kCreates, [&](std::string_view c) { return line.starts_with(c); });
    if (create == kCreates.end()) {
      out += line;
    } else {
      out += *create;
      out += "IF NOT EXISTS ";
      out += line.substr(create->size());
    }
  }
  return out;
}

// The names of the objects the schema creates, as one JSON array, and how many there are.
struct ObjectNames {
  std::string json;
  int64_t count = 0;
};

const ObjectNames& object_names() {
  static const ObjectNames names = [] {
    ObjectNames found{"[", 0};
    std::string_view sql = projection_schema();
    for (size_t at = sql.find("IF NOT EXISTS "); at != std::string_view::npos; at = sql.find("IF NOT EXISTS ", at)) {
      at += std::string_view("IF NOT EXISTS ").size();
      const size_t end = sql.find_first_of(" (\n", at);
      found.json += (found.count++ > 0 ? ",\"" : "\"") + std::string(sql.substr(at, end - at)) + "\"";
    }
    found.json += "]";
    return found;
  }();
  return names;
}

// Whether every object and every cursor row the schema would create is
// there, so that running it would change nothing; two reads, no write lock.
std::expected<bool, SqliteError> whole(sqlite::Connection& connection) {
  const ObjectNames& names = object_names();
  const bool objects =
      0 != OMBRIX_TRY(connection.query_row_cached(
               "SELECT count(*) = ?2 FROM sqlite_master WHERE name IN (SELECT value FROM json_each(?1))",
               [](const sqlite::Statement& row) { return row.column_int64(0); }, names.json, names.count));
  if (!objects) return false;
  return 0 != OMBRIX_TRY(connection.query_row_cached("SELECT count(*) = 10 FROM search_document_backfill_state",
                                                     [](const sqlite::Statement& row) { return row.column_int64(0); }));
}

}  // namespace

const std::string& projection_schema() {
  static const std::string schema = if_not_exists(migration_text()) + "\n" + std::string(kOwnerIndex);
  return schema;
}

std::expected<void, SearchDocumentError> ensure_projection_schema(sqlite::Connection& connection) {
  if (OMBRIX_TRY(whole(connection))) return {};
  auto scope = OMBRIX_TRY(atomic_scope::transaction_with_behavior(connection, atomic_scope::Behavior::Immediate));
  const bool indexed =
      0 != OMBRIX_TRY(connection.query_row_cached(
               "SELECT count(*) = 2 FROM sqlite_master WHERE type = 'table' AND name IN ('search_documents', "
               "'search_documents_fts')",
               [](const sqlite::Statement& row) { return row.column_int64(0); }));
  OMBRIX_TRY(connection.execute_batch(projection_schema()));
  if (!indexed) {
    // A full leaf must fit in one encrypted page.
    OMBRIX_TRY(
        connection.execute("INSERT INTO search_documents_fts (search_documents_fts, rank) VALUES ('pgsz', 3960)"));
    OMBRIX_TRY(connection.execute("INSERT INTO search_documents_fts (search_documents_fts) VALUES ('rebuild')"));
  }
  OMBRIX_TRY(std::move(scope).commit());
  return {};
}

}  // namespace ombrix_memory::search_documents
