#include "ombrix_memory/sqlite/transaction.h"

#include <cstdlib>
#include <utility>

#include "ombrix_base/try.h"

namespace ombrix_memory::sqlite {
namespace {

std::string_view begin_statement(TransactionBehavior behavior) {
  switch (behavior) {
    case TransactionBehavior::Immediate: return "BEGIN IMMEDIATE";
    case TransactionBehavior::Exclusive: return "BEGIN EXCLUSIVE";
    case TransactionBehavior::Deferred: break;
  }
  return "BEGIN DEFERRED";
}

bool is_identifier(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

}  // namespace

std::expected<Transaction, SqliteError> Transaction::begin(Connection& connection, TransactionBehavior behavior) {
  OMBRIX_TRY(connection.execute_batch(begin_statement(behavior)));
  return Transaction(connection, {});
}

std::expected<Transaction, SqliteError> Transaction::savepoint(Connection& connection, std::string name) {
  // Names are written into the SQL text, so only the program's own plain identifiers are taken.
  if (!is_identifier(name)) std::abort();
  OMBRIX_TRY(connection.execute_batch("SAVEPOINT " + name));
  return Transaction(connection, std::move(name));
}

Transaction::Transaction(Transaction&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)), savepoint_(std::move(other.savepoint_)) {}

Transaction::~Transaction() { (void)end_by_rolling_back(); }

std::expected<void, SqliteError> Transaction::end_by_rolling_back() {
  Connection* connection = std::exchange(connection_, nullptr);
  if (connection == nullptr) return {};
  if (is_savepoint()) {
    if (connection->is_autocommit()) return {};
    return connection->execute_batch("ROLLBACK TO SAVEPOINT " + savepoint_ + "; RELEASE SAVEPOINT " + savepoint_);
  }
  if (connection->is_autocommit()) return {};
  return connection->execute_batch("ROLLBACK");
}

std::expected<void, SqliteError> Transaction::commit() && {
  std::expected<void, SqliteError> outcome =
      connection_->execute_batch(is_savepoint() ? "RELEASE SAVEPOINT " + savepoint_ : std::string("COMMIT"));
  if (outcome) {
    connection_ = nullptr;
  } else {
    (void)end_by_rolling_back();
  }
  return outcome;
}

std::expected<void, SqliteError> Transaction::roll_back() && { return end_by_rolling_back(); }

}  // namespace ombrix_memory::sqlite
