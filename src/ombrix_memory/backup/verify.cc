#include "ombrix_memory/backup/verify.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "ombrix_memory/connection_setup.h"
#include "ombrix_memory/error.h"
#include "ombrix_memory/migrations.h"
#include "ombrix_memory/vector.h"

namespace ombrix_memory::backup {
namespace {

// Above this size the whole-file check would cost too long, so only the pages
// the quick check reads are checked.
constexpr uint64_t kCipherCheckLimit = uint64_t{4} << 30;
constexpr int64_t kSmallestPage = 512;
constexpr int64_t kLargestPage = 65536;

std::atomic<bool> large_file_noted{false};

// Failures that say the check could not run to its end (a busy or locked
// file, no memory, an interruption, an I/O error, a full disk, a file that
// cannot be opened, a locking protocol failure), not that the copy is bad.
bool inconclusive(const sqlite::SqliteError& error) {
  if (error.kind() != sqlite::SqliteErrorKind::Failure) return false;
  switch (error.primary_code()) {
    case 5:   // busy
    case 6:   // locked
    case 7:   // out of memory
    case 9:   // interrupted
    case 10:  // I/O error
    case 13:  // disk full
    case 14:  // cannot open
    case 15:  // locking protocol
      return true;
    default:
      return false;
  }
}

bool inconclusive(const MemoryError& error) {
  const sqlite::SqliteError* engine = error.sqlite();
  return engine != nullptr && inconclusive(*engine);
}

SnapshotVerdict failed(bool is_inconclusive, BackupError code = BackupError::Verification) {
  return {SnapshotVerdict::Failed{.inconclusive = is_inconclusive, .code = code}};
}

template <class Error>
SnapshotVerdict classified(const Error& error) {
  return failed(inconclusive(error));
}

SnapshotVerdict judged(CheckOutcome outcome) { return failed(outcome == CheckOutcome::Inconclusive); }

void note_large_file_once() {
  if (large_file_noted.exchange(true)) return;
  static constexpr std::string_view kLine =
      "[backup] whole-file cipher check unavailable above 4 GiB; checking active pages only\n";
  std::fwrite(kLine.data(), 1, kLine.size(), stderr);
}

std::expected<int64_t, sqlite::SqliteError> read_integer(sqlite::Connection& connection, std::string_view sql) {
  return connection.query_row(sql, [](const sqlite::Statement& row) { return row.column_int64(0); });
}

// The database checks, on an open read-only connection.
SnapshotVerdict check_database(sqlite::Connection& connection, BackupFilesystem& fs, const std::filesystem::path& path,
                               const DbKey& key) {
  if (auto keyed = apply_key(connection, key); !keyed) return classified(keyed.error());
  // A wrong key or a file that is no database fails on this first read.
  if (auto read = read_integer(connection, "SELECT count(*) FROM sqlite_schema"); !read)
    return classified(read.error());

  const auto metadata = fs.metadata(path);
  if (!metadata) return failed(true);
  const uint64_t size = metadata->size;
  if (size < static_cast<uint64_t>(kSmallestPage)) return failed(false);

  const auto page_size = read_integer(connection, "SELECT CAST((SELECT * FROM pragma_page_size) AS INTEGER)");
  if (!page_size) return classified(page_size.error());
  const auto page_count = read_integer(connection, "PRAGMA page_count");
  if (!page_count) return classified(page_count.error());
  const int64_t page = *page_size;
  if (page < kSmallestPage || page > kLargestPage || (page & (page - 1)) != 0 || size < static_cast<uint64_t>(page) ||
      *page_count < 1) {
    return failed(false);
  }

  if (size <= kCipherCheckLimit) {
    const CheckOutcome cipher = require_all_ok(connection, "PRAGMA cipher_integrity_check", false);
    if (cipher != CheckOutcome::AllOk) return judged(cipher);
  } else {
    note_large_file_once();
  }
  const CheckOutcome quick = require_all_ok(connection, "PRAGMA quick_check", true);
  if (quick != CheckOutcome::AllOk) return judged(quick);

  auto foreign_keys = connection.prepare("PRAGMA foreign_key_check");
  if (!foreign_keys) return classified(foreign_keys.error());
  const auto violation = foreign_keys->step();
  if (!violation) return classified(violation.error());
  if (*violation) return failed(false);

  const auto version = schema_version(connection);
  if (!version) return classified(version.error());
  return {SnapshotVerdict::Verified{.schema_version = *version}};
}

}  // namespace

SnapshotVerdict verify_snapshot_classified(BackupFilesystem& fs, const std::filesystem::path& path, const DbKey& key) {
  const auto metadata = fs.metadata(path);
  if (!metadata) return failed(true, BackupError::Permission);
  if (metadata->type != FileType::Regular || (metadata->permissions & 077) != 0 || metadata->hard_links != 1) {
    return failed(false, BackupError::Permission);
  }

  vector::register_extension();
  auto opened = sqlite::Connection::open(path, sqlite::kOpenReadOnly | sqlite::kOpenNoFollow);
  if (!opened) return classified(opened.error());
  SnapshotVerdict verdict = check_database(*opened, fs, path, key);
  // The statements are gone by now, so a failing close is the file's doing.
  auto closed = std::move(*opened).close_checked();
  if (verdict.verified() != nullptr && !closed) return classified(closed.error());
  return verdict;
}

CheckOutcome require_all_ok(sqlite::Connection& connection, std::string_view sql, bool rows_required) {
  auto outcome_of = [](const sqlite::SqliteError& error) {
    return inconclusive(error) ? CheckOutcome::Inconclusive : CheckOutcome::Failed;
  };
  auto statement = connection.prepare(sql);
  if (!statement) return outcome_of(statement.error());
  if (statement->parameter_count() != 0) return CheckOutcome::Failed;
  bool any = false;
  for (;;) {
    const auto row = statement->step();
    if (!row) return outcome_of(row.error());
    if (!*row) break;
    any = true;
    const auto text = statement->column_text(0);
    if (!text) return outcome_of(text.error());
    if (*text != "ok") return CheckOutcome::Failed;
  }
  return any || !rows_required ? CheckOutcome::AllOk : CheckOutcome::Failed;
}

}  // namespace ombrix_memory::backup
