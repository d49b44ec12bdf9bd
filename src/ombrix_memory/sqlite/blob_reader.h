#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

struct sqlite3_blob;

namespace ombrix_memory::sqlite {

// Read-only access to one stored TEXT or BLOB value in place, so a large value
// is read into the caller's buffer without the statement machinery copying it
// first. The connection must stay open while it exists; a write to the row
// makes further reads fail with an abort.
class BlobReader {
 public:
  // Opens `column` of the row `rowid` of `table` in the attached database `database` ("main").
  static std::expected<BlobReader, SqliteError> open(Connection& connection, std::string_view database,
                                                     std::string_view table, std::string_view column, int64_t rowid);

  BlobReader(BlobReader&& other) noexcept;
  BlobReader& operator=(BlobReader&&) = delete;
  BlobReader(const BlobReader&) = delete;
  BlobReader& operator=(const BlobReader&) = delete;
  ~BlobReader();

  // The value's size in bytes.
  int64_t size() const;
  // The whole value: exactly size() bytes, or an error (a value that changed
  // or shrank since it was opened), never fewer.
  std::expected<std::string, SqliteError> read_all() const;

 private:
  BlobReader(sqlite3_blob* blob, Connection& connection) : blob_(blob), connection_(&connection) {}

  sqlite3_blob* blob_;
  Connection* connection_;
};

}  // namespace ombrix_memory::sqlite
