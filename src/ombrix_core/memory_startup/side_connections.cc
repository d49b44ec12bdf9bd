#include "ombrix_core/memory_startup/side_connections.h"

#include <expected>
#include <string_view>

#include "ombrix_base/try.h"
#include "ombrix_core/log.h"
#include "ombrix_memory/connection_setup.h"
#include "ombrix_memory/vector.h"

namespace ombrix_core::memory_startup {
namespace {

using daemon::db::Db;
using ombrix_memory::MemoryError;
using ombrix_memory::sqlite::Connection;

constexpr int kFormFieldReaders = 4;

using Attach = Db (Db::*)(Connection) &&;

Db attach_or_log(Db db, Attach attach, const std::filesystem::path& live_path, const ombrix_memory::DbKey& key,
                 std::string_view unavailable) {
  auto connection = ombrix_memory::open_encrypted_existing_for_upgrade(live_path, key);
  if (!connection) {
    log::line(unavailable);
    return db;
  }
  return (std::move(db).*attach)(std::move(*connection));
}

// A reader that can never write nor be sent elsewhere by a link, proven to
// read the memory with the key.
std::expected<Connection, MemoryError> open_form_field_reader(const std::filesystem::path& live_path,
                                                              const ombrix_memory::DbKey& key) {
  namespace sqlite = ombrix_memory::sqlite;
  ombrix_memory::vector::register_extension();
  Connection connection = OMBRIX_TRY(Connection::open(live_path, sqlite::kOpenReadOnly | sqlite::kOpenNoFollow));
  OMBRIX_TRY(ombrix_memory::apply_key(connection, key));
  OMBRIX_TRY(connection.query_row("SELECT count(*) FROM sqlite_schema",
                                  [](const sqlite::Statement& row) { return row.column_int64(0); }));
  return connection;
}

}  // namespace

Db with_side_connections(Db db, const std::filesystem::path& live_path, const ombrix_memory::DbKey& key) {
  db = attach_or_log(std::move(db), &Db::with_meeting_audit_connection, live_path, key,
                     "[meeting] isolated audit connection unavailable; using shared writer");
  db = attach_or_log(std::move(db), &Db::with_recall_read_connection, live_path, key,
                     "[recall] read connection unavailable; using shared handle");
  db = attach_or_log(std::move(db), &Db::with_context_read_connection, live_path, key,
                     "[capture] context read connection unavailable; using shared handle");
  db = attach_or_log(std::move(db), &Db::with_lookup_read_connection, live_path, key,
                     "[form] lookup_reader_available=0");
  for (int i = 0; i < kFormFieldReaders; ++i) {
    auto reader = open_form_field_reader(live_path, key);
    if (!reader) break;
    db = std::move(db).with_form_field_read_connection(std::move(*reader));
  }
  return attach_or_log(std::move(db), &Db::with_extract_read_connection, live_path, key,
                       "[capture] extract_reader_available=0");
}

}  // namespace ombrix_core::memory_startup
