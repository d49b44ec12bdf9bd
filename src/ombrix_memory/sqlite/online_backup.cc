#include "ombrix_memory/sqlite/online_backup.h"

#include <sqlcipher/sqlite3.h>

#include <utility>

namespace ombrix_memory::sqlite {
namespace {

SqliteError failure_of(sqlite3* db, int code) {
  int extended = sqlite3_extended_errcode(db);
  // The connection's last error may belong to an earlier call; the code returned now decides.
  if ((extended & 0xff) != (code & 0xff)) extended = code;
  return SqliteError::failure(extended, sqlite3_errstr(code));
}

}  // namespace

std::expected<OnlineBackup, SqliteError> OnlineBackup::start(Connection& destination, Connection& source) {
  sqlite3_backup* backup = sqlite3_backup_init(destination.db_, "main", source.db_, "main");
  if (backup == nullptr) {
    const int code = sqlite3_extended_errcode(destination.db_);
    return std::unexpected(SqliteError::failure(code, sqlite3_errmsg(destination.db_)));
  }
  return OnlineBackup(backup, destination);
}

OnlineBackup::OnlineBackup(OnlineBackup&& other) noexcept
    : backup_(std::exchange(other.backup_, nullptr)), destination_(other.destination_) {}

OnlineBackup::~OnlineBackup() {
  if (backup_ != nullptr) sqlite3_backup_finish(backup_);
}

std::expected<OnlineBackup::Progress, SqliteError> OnlineBackup::step(int pages) {
  const int code = sqlite3_backup_step(backup_, pages);
  if (code == SQLITE_OK) return Progress::More;
  if (code == SQLITE_DONE) return Progress::Done;
  return std::unexpected(failure_of(destination_->db_, code));
}

std::expected<void, SqliteError> OnlineBackup::finish() && {
  const int code = sqlite3_backup_finish(std::exchange(backup_, nullptr));
  if (code == SQLITE_OK) return {};
  return std::unexpected(failure_of(destination_->db_, code));
}

}  // namespace ombrix_memory::sqlite
