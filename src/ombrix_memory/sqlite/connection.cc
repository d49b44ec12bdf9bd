#include "ombrix_memory/sqlite/connection.h"

#include <sqlcipher/sqlite3.h>

#include <string>
#include <utility>

#include "ombrix_base/try.h"
#include "ombrix_memory/sqlite/file_uri.h"

namespace ombrix_memory::sqlite {
namespace {

SqliteError error_of(sqlite3* db, int code) {
  int extended = db != nullptr ? sqlite3_extended_errcode(db) : code;
  if ((extended & 0xff) != (code & 0xff)) extended = code;
  return SqliteError::failure(extended, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code));
}

}  // namespace

std::expected<Connection, SqliteError> Connection::open(const std::filesystem::path& path, int flags) {
  const std::string& native = path.native();
  if (native.find('\0') != std::string::npos) {
    return std::unexpected(SqliteError::of(SqliteErrorKind::InvalidPath, "path contains a NUL byte"));
  }
  // Always as a URI, with the flag that makes SQLite read it as one, so the
  // path means the same file whatever the flags or the library's defaults.
  const std::string uri = file_uri(native);
  sqlite3* db = nullptr;
  int code = sqlite3_open_v2(uri.c_str(), &db, flags | kOpenUri, nullptr);
  if (code != SQLITE_OK) {
    SqliteError error = error_of(db, code);
    sqlite3_close_v2(db);
    return std::unexpected(std::move(error));
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  return Connection(db);
}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      cache_(std::move(other.cache_)),
      update_hook_(std::move(other.update_hook_)),
      progress_handler_(std::move(other.progress_handler_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    cache_ = std::move(other.cache_);
    update_hook_ = std::move(other.update_hook_);
    progress_handler_ = std::move(other.progress_handler_);
  }
  return *this;
}

Connection::~Connection() { close(); }

// Idle cached statements are finalized first, so that the database closes now
// rather than when its last statement goes; statements still on loan finalize
// themselves when released.
void Connection::close() {
  cache_.reset();
  sqlite3_close_v2(db_);
}

std::expected<void, SqliteError> Connection::close_checked() && {
  cache_.reset();
  sqlite3* db = std::exchange(db_, nullptr);
  const int code = sqlite3_close(db);
  if (code == SQLITE_OK) return {};
  SqliteError error = error_of(db, code);
  sqlite3_close_v2(db);  // closes once the statements still on loan are finalized
  return std::unexpected(std::move(error));
}

std::expected<Statement, SqliteError> Connection::prepare_next(std::string_view sql, const char** tail,
                                                               bool sql_in_errors, unsigned prepare_flags) {
  sqlite3_stmt* statement = nullptr;
  int code = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), prepare_flags, &statement, tail);
  if (code != SQLITE_OK) {
    int offset = sqlite3_error_offset(db_);
    if ((code & 0xff) == SQLITE_ERROR && offset >= 0 && sql_in_errors) {
      return std::unexpected(
          SqliteError::sql_input(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_), std::string(sql), offset));
    }
    return std::unexpected(error_of(db_, code));
  }
  return Statement(statement);
}

std::expected<Statement, SqliteError> Connection::prepare_one(std::string_view sql, unsigned prepare_flags) {
  if (sql.size() > static_cast<size_t>(INT32_MAX)) {
    return std::unexpected(SqliteError::of(SqliteErrorKind::ToSql, "statement too long"));
  }
  const char* tail = nullptr;
  return prepare_next(sql, &tail, true, prepare_flags);
}

std::expected<Statement, SqliteError> Connection::prepare(std::string_view sql) { return prepare_one(sql, 0); }

std::expected<CachedStatement, SqliteError> Connection::prepare_cached(std::string_view sql) {
  if (auto idle = cache_->take(sql)) return CachedStatement(std::move(*idle), cache_);
  // Kept for many runs: the hint makes SQLite allocate it outside the connection's lookaside.
  auto statement = OMBRIX_TRY(prepare_one(sql, SQLITE_PREPARE_PERSISTENT));
  return CachedStatement({std::string(sql), std::move(statement)}, cache_);
}

std::expected<void, SqliteError> Connection::run_batch(std::string_view sql, bool sql_in_errors) {
  if (sql.size() > static_cast<size_t>(INT32_MAX)) {
    return std::unexpected(SqliteError::of(SqliteErrorKind::ToSql, "batch too long"));
  }
  while (!sql.empty()) {
    const char* tail = nullptr;
    auto statement = OMBRIX_TRY(prepare_next(sql, &tail, sql_in_errors, 0));
    sql.remove_prefix(static_cast<size_t>(tail - sql.data()));
    if (statement.statement_ == nullptr) continue;  // white space or a comment
    for (;;) {
      auto row = OMBRIX_TRY(statement.step());
      if (!row) break;
    }
  }
  return {};
}

std::expected<void, SqliteError> Connection::execute_batch(std::string_view sql) { return run_batch(sql, true); }

std::expected<void, SqliteError> Connection::execute_secret_batch(std::string_view sql) {
  return run_batch(sql, false);
}

void Connection::set_update_hook(UpdateHook hook) {
  auto owned = std::make_unique<UpdateHook>(std::move(hook));
  sqlite3_update_hook(
      db_,
      [](void* context, int action, const char* database, const char* table, sqlite3_int64) {
        const RowChange change = action == SQLITE_INSERT   ? RowChange::Insert
                                 : action == SQLITE_DELETE ? RowChange::Delete
                                                           : RowChange::Update;
        (*static_cast<UpdateHook*>(context))(change, database, table);
      },
      owned.get());
  update_hook_ = std::move(owned);
}

void Connection::set_progress_handler(int steps, std::function<bool()> abort) {
  auto owned = std::make_unique<std::function<bool()>>(std::move(abort));
  sqlite3_progress_handler(
      db_, steps, [](void* context) { return (*static_cast<std::function<bool()>*>(context))() ? 1 : 0; },
      owned.get());
  progress_handler_ = std::move(owned);
}

void Connection::clear_progress_handler() {
  sqlite3_progress_handler(db_, 0, nullptr, nullptr);
  progress_handler_.reset();
}

void Connection::InterruptHandle::interrupt() const { sqlite3_interrupt(db_); }

bool Connection::is_autocommit() const { return sqlite3_get_autocommit(db_) != 0; }

int64_t Connection::changes() const { return sqlite3_changes64(db_); }

int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

}  // namespace ombrix_memory::sqlite
