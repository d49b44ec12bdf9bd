#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "ombrix_base/try.h"
#include "ombrix_memory/sqlite/collect_rows.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/sqlite/statement.h"
#include "ombrix_memory/sqlite/statement_cache.h"

struct sqlite3;

namespace ombrix_memory::sqlite {

// Open flags, as SQLite defines them.
enum OpenFlag : int {
  kOpenReadOnly = 0x00000001,
  kOpenReadWrite = 0x00000002,
  kOpenCreate = 0x00000004,
  kOpenUri = 0x00000040,
  kOpenNoMutex = 0x00008000,
  kOpenNoFollow = 0x01000000,
};

// One SQLite connection, used by one thread at a time. Every connection has
// extended result codes on and a 5000 ms busy timeout before its first statement.
class Connection {
 public:
  static constexpr int kBusyTimeoutMs = 5000;

  // Opens the file at `path` with SQLite's open flags. A path with a NUL byte
  // fails with InvalidPath before anything touches the file system. A path is
  // never read as a URI, with or without kOpenUri (see file_uri).
  static std::expected<Connection, SqliteError> open(const std::filesystem::path& path, int flags);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Closes the connection now and reports what SQLite answered (a statement
  // still on loan makes it busy); the connection is gone either way. Code that
  // must know its writes reached the file closes this way rather than by
  // letting the connection go out of scope.
  std::expected<void, SqliteError> close_checked() &&;

  // Runs every statement of `sql` in turn, discarding any rows.
  std::expected<void, SqliteError> execute_batch(std::string_view sql);
  // As execute_batch, for SQL that embeds a secret: errors never carry the SQL text.
  std::expected<void, SqliteError> execute_secret_batch(std::string_view sql);

  std::expected<Statement, SqliteError> prepare(std::string_view sql);

  // The statement for `sql` from this connection's statement cache, prepared
  // on a miss. It goes back to the cache, reset and with its bindings cleared,
  // when the handle goes out of scope. A statement on loan is never handed out
  // twice: a second use of the same text while the first is held prepares its own.
  // Meant for fixed SQL texts that run often; the cache keeps the 64 most recently used.
  std::expected<CachedStatement, SqliteError> prepare_cached(std::string_view sql);
  // How many idle statements the cache holds.
  size_t cached_statement_count() const { return cache_->size(); }

  // Prepares, binds and runs one statement that returns no rows; answers the number of changed rows.
  template <class... Args>
  std::expected<int64_t, SqliteError> execute(std::string_view sql, const Args&... args) {
    return execute_on(prepare(sql), args...);
  }

  // Prepares and binds one query and hands its first row to `read`, which answers
  // std::expected<T, SqliteError>. No row is a QueryReturnedNoRows error.
  template <class Read, class... Args>
  auto query_row(std::string_view sql, Read&& read, const Args&... args)
      -> decltype(read(std::declval<const Statement&>())) {
    return first_row_of(prepare(sql), read, args...);
  }

  // As query_row, for a query that may find nothing: no row is an empty answer, not an error.
  template <class Read, class... Args>
  std::expected<std::optional<MappedRow<Read>>, SqliteError> query_optional_row(std::string_view sql, Read&& read,
                                                                                const Args&... args) {
    return optional_row_of(prepare(sql), read, args...);
  }

  // Prepares and binds one query and maps every row with `read`, as collect_rows does.
  template <class Read, class... Args>
  std::expected<std::vector<MappedRow<Read>>, SqliteError> query_rows(std::string_view sql, Read&& read,
                                                                      const Args&... args) {
    return rows_of(prepare(sql), read, args...);
  }

  // As execute, query_row, query_optional_row and query_rows, with the statement from the statement cache.
  template <class... Args>
  std::expected<int64_t, SqliteError> execute_cached(std::string_view sql, const Args&... args) {
    return execute_on(prepare_cached(sql), args...);
  }
  template <class Read, class... Args>
  auto query_row_cached(std::string_view sql, Read&& read, const Args&... args)
      -> decltype(read(std::declval<const Statement&>())) {
    return first_row_of(prepare_cached(sql), read, args...);
  }
  template <class Read, class... Args>
  std::expected<std::optional<MappedRow<Read>>, SqliteError> query_optional_row_cached(std::string_view sql,
                                                                                       Read&& read,
                                                                                       const Args&... args) {
    return optional_row_of(prepare_cached(sql), read, args...);
  }
  template <class Read, class... Args>
  std::expected<std::vector<MappedRow<Read>>, SqliteError> query_rows_cached(std::string_view sql, Read&& read,
                                                                             const Args&... args) {
    return rows_of(prepare_cached(sql), read, args...);
  }

  // What a row change reports to an update hook.
  enum class RowChange { Insert, Update, Delete };
  using UpdateHook = std::function<void(RowChange change, std::string_view database, std::string_view table)>;
  // Calls `hook` for every row this connection inserts, updates or deletes,
  // from inside the statement; it must be quick and must not use the connection.
  // Replaces any hook set before.
  void set_update_hook(UpdateHook hook);

  // While set, `abort` is asked every `steps` virtual-machine steps of a running
  // statement; answering true makes the statement fail as interrupted.
  void set_progress_handler(int steps, std::function<bool()> abort);
  void clear_progress_handler();

  // Lets another thread make this connection's running statement fail at once.
  // Valid only while the connection is open.
  class InterruptHandle {
   public:
    void interrupt() const;

   private:
    friend class Connection;
    explicit InterruptHandle(sqlite3* db) : db_(db) {}
    sqlite3* db_;
  };
  InterruptHandle interrupt_handle() const { return InterruptHandle(db_); }

  // True when no transaction is open, whoever opened it.
  bool is_autocommit() const;
  int64_t changes() const;
  int64_t last_insert_rowid() const;

 private:
  friend class BlobReader;
  friend class OnlineBackup;
  explicit Connection(sqlite3* db) : db_(db), cache_(std::make_shared<StatementCache>()) {}
  void close();
  std::expected<Statement, SqliteError> prepare_one(std::string_view sql, unsigned prepare_flags);
  std::expected<void, SqliteError> run_batch(std::string_view sql, bool sql_in_errors);
  std::expected<Statement, SqliteError> prepare_next(std::string_view sql, const char** tail, bool sql_in_errors,
                                                     unsigned prepare_flags);

  template <class Prepared, class... Args>
  std::expected<int64_t, SqliteError> execute_on(std::expected<Prepared, SqliteError> prepared, const Args&... args) {
    Prepared statement = OMBRIX_TRY(std::move(prepared));
    OMBRIX_TRY(statement.bind_all(args...));
    OMBRIX_TRY(statement.execute());
    return changes();
  }

  template <class Prepared, class Read, class... Args>
  auto first_row_of(std::expected<Prepared, SqliteError> prepared, Read& read, const Args&... args)
      -> decltype(read(std::declval<const Statement&>())) {
    Prepared statement = OMBRIX_TRY(std::move(prepared));
    OMBRIX_TRY(statement.bind_all(args...));
    if (!OMBRIX_TRY(statement.step())) return std::unexpected(SqliteError::of(SqliteErrorKind::QueryReturnedNoRows));
    return read(std::as_const(static_cast<Statement&>(statement)));
  }

  template <class Prepared, class Read, class... Args>
  std::expected<std::optional<MappedRow<Read>>, SqliteError> optional_row_of(
      std::expected<Prepared, SqliteError> prepared, Read& read, const Args&... args) {
    Prepared statement = OMBRIX_TRY(std::move(prepared));
    OMBRIX_TRY(statement.bind_all(args...));
    if (!OMBRIX_TRY(statement.step())) return std::nullopt;
    auto value = OMBRIX_TRY(read(std::as_const(static_cast<Statement&>(statement))));
    return std::optional<MappedRow<Read>>(std::move(value));
  }

  template <class Prepared, class Read, class... Args>
  std::expected<std::vector<MappedRow<Read>>, SqliteError> rows_of(std::expected<Prepared, SqliteError> prepared,
                                                                   Read& read, const Args&... args) {
    Prepared statement = OMBRIX_TRY(std::move(prepared));
    OMBRIX_TRY(statement.bind_all(args...));
    return collect_rows(statement, read);
  }

  sqlite3* db_;
  // Shared only so that a cached statement outliving the connection can tell it closed.
  std::shared_ptr<StatementCache> cache_;
  std::unique_ptr<UpdateHook> update_hook_;  // owned here: SQLite only holds a pointer to it
  std::unique_ptr<std::function<bool()>> progress_handler_;
};

}  // namespace ombrix_memory::sqlite
