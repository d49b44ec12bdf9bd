#include "ombrix_memory/connection_setup.h"

#include "ombrix_base/try.h"
#include "ombrix_memory/vector.h"

namespace ombrix_memory {
namespace {

constexpr size_t kKeyStatementCapacity = 96;

// An existing file, never created and never reached through a symbolic link,
// keyed and proved by one read: a wrong key fails here, not later.
std::expected<sqlite::Connection, MemoryError> open_existing_proved(const std::filesystem::path& path,
                                                                    const DbKey& key, int flags) {
  vector::register_extension();
  auto connection = OMBRIX_TRY(sqlite::Connection::open(path, flags | sqlite::kOpenNoFollow));
  OMBRIX_TRY(apply_key(connection, key));
  OMBRIX_TRY(connection.query_row("SELECT count(*) FROM sqlite_schema",
                                  [](const sqlite::Statement& row) { return row.column_int64(0); }));
  return connection;
}

}  // namespace

std::expected<void, MemoryError> apply_key(sqlite::Connection& connection, const DbKey& key) {
  WipingBuffer statement(kKeyStatementCapacity);
  statement.append("PRAGMA key = ");
  key.append_sqlcipher_key_argument(statement);
  statement.append(";");
  return connection.execute_secret_batch(statement.view());
}

std::expected<void, MemoryError> apply_pragmas(sqlite::Connection& connection, bool writer) {
  static constexpr std::string_view kWriterPragmas[] = {
      "PRAGMA auto_vacuum = INCREMENTAL",
      "PRAGMA journal_mode = WAL",
  };
  static constexpr std::string_view kEveryConnectionPragmas[] = {
      "PRAGMA synchronous = NORMAL",
      "PRAGMA foreign_keys = ON",
      "PRAGMA cache_size = -16384",  // negative: KiB, so 16 MiB of page cache
  };
  if (writer) {
    for (auto pragma : kWriterPragmas) {
      OMBRIX_TRY(connection.execute_batch(pragma));
    }
  }
  for (auto pragma : kEveryConnectionPragmas) {
    OMBRIX_TRY(connection.execute_batch(pragma));
  }
  return {};
}

std::expected<sqlite::Connection, MemoryError> open_encrypted_existing_for_upgrade(
    const std::filesystem::path& path, const DbKey& key) {
  return open_existing_proved(path, key, sqlite::kOpenReadWrite);
}

std::expected<sqlite::Connection, MemoryError> open_encrypted_existing_read_only(const std::filesystem::path& path,
                                                                                 const DbKey& key) {
  return open_existing_proved(path, key, sqlite::kOpenReadOnly);
}

}  // namespace ombrix_memory
