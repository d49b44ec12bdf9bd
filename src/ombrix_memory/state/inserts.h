#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "ombrix_base/function_ref.h"
#include "ombrix_memory/error.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/state/rows.h"
#include "ombrix_memory/state/table.h"

// Creating a world-model row together with its first provenance links, in one
// savepoint, so that no row written here ever exists without evidence. There
// is no duplicate test: finding a matching row and honouring the user's
// suppressions are the callers' work, and each call inserts a new row.
namespace ombrix_memory::state {

// Who owes a commitment: "mine" the user, "theirs" someone else.
enum class Direction { Mine, Theirs };
enum class CommitmentStatus { Open, Done, Overdue, Cancelled };
enum class LoopKind { ReplyNeeded, WaitingOnThem, ReviewPending, DecisionPending, FollowUp, Other };

// The stored texts: "mine"; "open"; "reply_needed", and so on.
std::string_view direction_name(Direction direction);
std::string_view commitment_status_name(CommitmentStatus status);
std::string_view loop_kind_name(LoopKind kind);

struct NewCommitment {
  Direction direction = Direction::Mine;
  std::optional<int64_t> counterparty_id = std::nullopt;  // people.id
  std::string_view description = {};
  std::optional<int64_t> due_at = std::nullopt;
  CommitmentStatus status = CommitmentStatus::Open;
  std::optional<int64_t> project_id = std::nullopt;  // projects.id
  double confidence = 0.0;                           // also the base confidence
  int64_t now = 0;                                   // created, updated and last evidence time
};

struct NewOpenLoop {
  LoopKind kind = LoopKind::Other;
  std::string_view description = {};
  std::optional<int64_t> counterparty_id = std::nullopt;
  std::optional<int64_t> project_id = std::nullopt;
  int64_t opened_at = 0;
  double confidence = 0.0;  // also the base confidence
  int64_t now = 0;
};

// Inserts the commitment with one link per evidence pair, in order, and
// answers its id. The quote, when given, is kept on each link whose event
// holds it (see retain_quote); a quote found nowhere leaves the links without
// one and the insert still succeeds. No evidence at all is refused with
// MemoryError::EmptyProvenance and nothing is written. Any database error
// undoes the row and its links. The commitment's search document is then
// refreshed, best effort.
std::expected<int64_t, MemoryError> insert_commitment_with_quote(sqlite::Connection& connection,
                                                                 const NewCommitment& commitment,
                                                                 std::span<const EvidencePair> evidence,
                                                                 std::optional<std::string_view> quote);

// As for a commitment, with one evidence pair; the loop opens with status
// "open" and no staleness.
std::expected<int64_t, MemoryError> insert_open_loop_with_quote(sqlite::Connection& connection,
                                                                const NewOpenLoop& open_loop, EvidencePair evidence,
                                                                std::optional<std::string_view> quote);

// Inserts one row of `table`: runs on the connection and answers the new row's id.
using InsertRow = ombrix_base::FunctionRef<std::expected<int64_t, sqlite::SqliteError>(sqlite::Connection&)>;

// Runs the caller's insert of a person or project row and links the row it
// answers to the evidence with the quote, all in one savepoint; answers the id.
// No search document is rebuilt here: the insert triggers journal the new row.
std::expected<int64_t, MemoryError> insert_with_quote(sqlite::Connection& connection, StateTable table,
                                                      EvidencePair evidence, std::string_view quote,
                                                      InsertRow insert_row);

}  // namespace ombrix_memory::state
