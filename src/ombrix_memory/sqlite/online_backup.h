#pragma once

#include <expected>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

struct sqlite3_backup;

namespace ombrix_memory::sqlite {

// SQLite's online backup: copies every page of the source connection's main
// database into the destination connection's main database, a few pages per
// step, so that the source's writers are held up only between steps. Both
// connections must stay open, and unused by other threads, while it exists.
class OnlineBackup {
 public:
  enum class Progress { More, Done };

  // Starts a copy. A failure to start is reported with the destination's error.
  static std::expected<OnlineBackup, SqliteError> start(Connection& destination, Connection& source);

  OnlineBackup(OnlineBackup&& other) noexcept;
  OnlineBackup& operator=(OnlineBackup&&) = delete;
  OnlineBackup(const OnlineBackup&) = delete;
  OnlineBackup& operator=(const OnlineBackup&) = delete;
  // Abandons an unfinished copy; the destination keeps what was written so far.
  ~OnlineBackup();

  // Copies up to `pages` more pages. A busy or locked source (primary codes 5
  // and 6) fails this step only: the copy may be stepped again. Any other
  // failure is final.
  std::expected<Progress, SqliteError> step(int pages);

  // Ends the copy; fails with the copy's own error when a step failed for good.
  std::expected<void, SqliteError> finish() &&;

 private:
  OnlineBackup(sqlite3_backup* backup, Connection& destination) : backup_(backup), destination_(&destination) {}

  sqlite3_backup* backup_;
  Connection* destination_;
};

}  // namespace ombrix_memory::sqlite
