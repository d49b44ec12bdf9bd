#include "ombrix_core/memory_startup/side_connections.h"

#include <expected>
#include <string_view>

#include "ombrix_core/log.h"
#include "ombrix_memory/connection_setup.h"

namespace ombrix_core::memory_startup {
namespace {

using daemon::db::Db;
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
    auto reader = ombrix_memory::open_encrypted_existing_read_only(live_path, key);
    if (!reader) break;
    db = std::move(db).with_form_field_read_connection(std::move(*reader));
  }
  return attach_or_log(std::move(db), &Db::with_extract_read_connection, live_path, key,
                       "[capture] extract_reader_available=0");
}

}  // namespace ombrix_core::memory_startup
