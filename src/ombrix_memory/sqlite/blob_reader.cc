#include "ombrix_memory/sqlite/blob_reader.h"

#include <sqlcipher/sqlite3.h>

#include <utility>

namespace ombrix_memory::sqlite {
namespace {

SqliteError failure_of(sqlite3* db, int code) {
  int extended = sqlite3_extended_errcode(db);
  // The connection's last error may belong to an earlier call; the code returned now decides.
  if ((extended & 0xff) != (code & 0xff)) extended = code;
  return SqliteError::failure(extended, sqlite3_errmsg(db));
}

}  // namespace

std::expected<BlobReader, SqliteError> BlobReader::open(Connection& connection, std::string_view database,
                                                        std::string_view table, std::string_view column,
                                                        int64_t rowid) {
  const std::string database_name(database);
  const std::string table_name(table);
  const std::string column_name(column);
  sqlite3_blob* blob = nullptr;
  const int code = sqlite3_blob_open(connection.db_, database_name.c_str(), table_name.c_str(), column_name.c_str(),
                                     rowid, 0, &blob);
  if (code != SQLITE_OK) {
    // SQLite may hand back a handle even when opening failed; it must still be closed.
    SqliteError error = failure_of(connection.db_, code);
    sqlite3_blob_close(blob);
    return std::unexpected(std::move(error));
  }
  return BlobReader(blob, connection);
}

BlobReader::BlobReader(BlobReader&& other) noexcept
    : blob_(std::exchange(other.blob_, nullptr)), connection_(other.connection_) {}

BlobReader::~BlobReader() {
  if (blob_ != nullptr) sqlite3_blob_close(blob_);
}

int64_t BlobReader::size() const { return sqlite3_blob_bytes(blob_); }

std::expected<std::string, SqliteError> BlobReader::read_all() const {
  const int size = sqlite3_blob_bytes(blob_);
  std::string bytes(static_cast<size_t>(size), '\0');
  const int code = sqlite3_blob_read(blob_, bytes.data(), size, 0);
  if (code != SQLITE_OK) return std::unexpected(failure_of(connection_->db_, code));
  return bytes;
}

}  // namespace ombrix_memory::sqlite
