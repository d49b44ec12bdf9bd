#include "ombrix_core/daemon/dream_cycle/fence.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_core::daemon::dream_cycle {
namespace {

using ombrix_memory::sqlite::Connection;
namespace testing = ombrix_memory::testing;

constexpr int64_t kNow = 1'800'000'000'000;
constexpr int64_t kLeaseAhead = kNow + 2'700'000;
constexpr int kSqliteBusy = 5;
const DreamRunLease kLease{"runner-1", 4};

// The lease columns of one cycle row; the rest of the row is fixed.
struct CycleRow {
  std::string status = "running";
  std::optional<std::string> run_owner = "runner-1";
  int64_t run_generation = 4;
  std::optional<int64_t> run_lease_until = kLeaseAhead;
};

void insert_cycle(Connection& db, const std::string& cycle_id, const CycleRow& row = {}) {
  testing::run(db,
               "INSERT INTO dream_cycles (cycle_id, input_from_ts, input_to_ts, status, batch_stage, run_owner, "
               "run_generation, run_lease_until, snapshot_max_arrival_seq, created_at, updated_at) "
               "VALUES (?1, 0, 10000, ?2, 'pending', ?3, ?4, ?5, 0, 1, 1)",
               cycle_id, row.status, row.run_owner, row.run_generation, row.run_lease_until);
}

using Kind = FenceError::Kind;
using Begun = std::expected<std::optional<ombrix_memory::sqlite::Transaction>, FenceError>;

// What the fence did, as a text a failed expectation shows plainly.
std::string outcome_of(const Begun& begun) {
  if (!begun) return std::string(begun.error().to_string());
  return *begun ? "began" : "not fenced";
}

std::string text_of(Kind kind) { return std::string(FenceError{kind, std::nullopt}.to_string()); }

// A write another connection can only make while nobody else holds the write lock.
int write_refusal(Connection& other) {
  return testing::refusal_code(other, "UPDATE dream_cycles SET updated_at = updated_at + 1");
}

class DreamEffectFenceTest : public testing::MigratedMemoryTest {
 protected:
  // A second connection to the same memory that gives up at once on a held lock.
  Connection other_connection() {
    Connection other = testing::open_encrypted(memory_.path());
    testing::run_batch(other, "PRAGMA busy_timeout = 0");
    return other;
  }
};

TEST_F(DreamEffectFenceTest, WithoutAFenceNothingRuns) {
  insert_cycle(db_, "cycle-7");
  EXPECT_FALSE(has_dream_effect_fence());
  EXPECT_EQ(outcome_of(begin_dream_effect_transaction(db_, kNow)), "not fenced");
  EXPECT_TRUE(db_.is_autocommit());

  // Inside the caller's own transaction a BEGIN or ROLLBACK would fail or end it; neither happens.
  testing::run_batch(db_, "BEGIN");
  EXPECT_EQ(outcome_of(begin_dream_effect_transaction(db_, kNow)), "not fenced");
  EXPECT_FALSE(db_.is_autocommit());
  testing::run_batch(db_, "ROLLBACK");
}

TEST_F(DreamEffectFenceTest, ALiveLeaseOpensAnImmediateTransactionThatHoldsTheWriteLockUntilCommit) {
  for (const char* status : {"running", "failed"}) {
    SCOPED_TRACE(status);
    testing::run(db_, "DELETE FROM dream_cycles");
    insert_cycle(db_, "cycle-7", {.status = status});
    Connection other = other_connection();
    DreamEffectFenceGuard guard = enter_dream_effect_fence("cycle-7", kLease);
    EXPECT_TRUE(has_dream_effect_fence());

    auto begun = begin_dream_effect_transaction(db_, kNow);

    ASSERT_EQ(outcome_of(begun), "began");
    EXPECT_FALSE(db_.is_autocommit());
    EXPECT_EQ(write_refusal(other) & 0xff, kSqliteBusy);
    testing::run(db_, "UPDATE dream_cycles SET updated_at = 99 WHERE cycle_id = 'cycle-7'");
    ASSERT_TRUE(std::move(**begun).commit());
    EXPECT_EQ(write_refusal(other), 0);
    EXPECT_EQ(testing::scalar_int(other, "SELECT updated_at FROM dream_cycles WHERE cycle_id = 'cycle-7'"), 100);
  }
}

TEST_F(DreamEffectFenceTest, AQueryOnlyConnectionOpensAPlainReadTransaction) {
  insert_cycle(db_, "cycle-7");
  Connection reader = testing::open_encrypted(memory_.path());
  testing::run_batch(reader, "PRAGMA query_only = ON");
  Connection other = other_connection();
  DreamEffectFenceGuard guard = enter_dream_effect_fence("cycle-7", kLease);

  auto begun = begin_dream_effect_transaction(reader, kNow);

  ASSERT_EQ(outcome_of(begun), "began");  // BEGIN IMMEDIATE is refused on a query-only connection
  EXPECT_FALSE(reader.is_autocommit());
  EXPECT_EQ(write_refusal(other), 0);  // no write lock taken
  ASSERT_TRUE(std::move(**begun).commit());
}

struct LostCase {
  const char* name;
  CycleRow row;
  bool stored;  // false: the cycle's row is gone
};

TEST_F(DreamEffectFenceTest, EveryWayOfLosingTheLeaseFailsAndLeavesNoTransaction) {
  const LostCase cases[] = {
      {"lease ends exactly now", {.run_lease_until = kNow}, true},
      {"lease ended before now", {.run_lease_until = kNow - 1}, true},
      {"taken by another owner", {.run_owner = "runner-2"}, true},
      {"claimed again under a later generation", {.run_generation = 5}, true},
      {"released", {.run_owner = std::nullopt, .run_lease_until = std::nullopt}, true},
      {"done", {.status = "done"}, true},
      {"abandoned", {.status = "abandoned"}, true},
      {"deleted", {}, false},
  };
  DreamEffectFenceGuard guard = enter_dream_effect_fence("cycle-7", kLease);
  for (const LostCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::run(db_, "DELETE FROM dream_cycles");
    if (c.stored) insert_cycle(db_, "cycle-7", c.row);
    Connection other = other_connection();

    auto begun = begin_dream_effect_transaction(db_, kNow);

    ASSERT_FALSE(begun);
    EXPECT_EQ(begun.error().kind, Kind::LeaseLost);
    EXPECT_FALSE(begun.error().cause);
    EXPECT_TRUE(db_.is_autocommit());
    EXPECT_EQ(write_refusal(other), 0);  // the write lock was given back
    EXPECT_TRUE(has_dream_effect_fence());  // the fence stays; the next operation fails the same way
  }
}

TEST_F(DreamEffectFenceTest, NestedFencesAreCheckedInnermostFirstAndRestoredLastInFirstOut) {
  insert_cycle(db_, "cycle-outer");
  insert_cycle(db_, "cycle-inner", {.run_owner = "runner-2", .run_lease_until = kNow});
  auto begin = [&] { return outcome_of(begin_dream_effect_transaction(db_, kNow)); };
  {
    DreamEffectFenceGuard outer = enter_dream_effect_fence("cycle-outer", kLease);
    EXPECT_EQ(begin(), "began");
    {
      DreamEffectFenceGuard inner = enter_dream_effect_fence("cycle-inner", {"runner-2", 4});
      EXPECT_EQ(begin(), text_of(Kind::LeaseLost));
    }
    EXPECT_EQ(begin(), "began");
  }
  EXPECT_FALSE(has_dream_effect_fence());
  EXPECT_EQ(begin(), "not fenced");
}

TEST_F(DreamEffectFenceTest, AMovedGuardRestoresOnceWhenItsNewOwnerIsDestroyed) {
  insert_cycle(db_, "cycle-outer", {.run_lease_until = kNow});
  insert_cycle(db_, "cycle-inner");
  auto begin = [&] { return outcome_of(begin_dream_effect_transaction(db_, kNow)); };
  std::optional<DreamEffectFenceGuard> outer(enter_dream_effect_fence("cycle-outer", kLease));
  std::optional<DreamEffectFenceGuard> holder;
  {
    DreamEffectFenceGuard inner = enter_dream_effect_fence("cycle-inner", kLease);
    holder.emplace(std::move(inner));
  }
  EXPECT_EQ(begin(), "began");  // the moved-from guard put nothing back: still the inner fence
  holder.reset();
  EXPECT_EQ(begin(), text_of(Kind::LeaseLost));
  outer.reset();
  EXPECT_EQ(begin(), "not fenced");
}

TEST_F(DreamEffectFenceTest, EachThreadSeesOnlyItsOwnFence) {
  insert_cycle(db_, "cycle-7", {.run_lease_until = kNow});  // any fenced check here fails
  DreamEffectFenceGuard guard = enter_dream_effect_fence("cycle-7", kLease);
  bool fenced_elsewhere = true;
  std::string begun_elsewhere;
  bool fenced_inside_own = false;
  std::thread worker([&] {
    Connection own = testing::open_encrypted(memory_.path());
    fenced_elsewhere = has_dream_effect_fence();
    begun_elsewhere = outcome_of(begin_dream_effect_transaction(own, kNow));
    DreamEffectFenceGuard worker_guard = enter_dream_effect_fence("cycle-8", kLease);
    fenced_inside_own = has_dream_effect_fence();
  });
  worker.join();

  EXPECT_FALSE(fenced_elsewhere);
  EXPECT_EQ(begun_elsewhere, "not fenced");
  EXPECT_TRUE(fenced_inside_own);
  // The worker's fence, entered and dropped there, left this thread's fence in place.
  EXPECT_EQ(outcome_of(begin_dream_effect_transaction(db_, kNow)), text_of(Kind::LeaseLost));
}

TEST_F(DreamEffectFenceTest, AWriteLockHeldElsewhereFailsTheBeginAndOpensNothing) {
  insert_cycle(db_, "cycle-7");
  Connection other = other_connection();
  testing::run_batch(other, "BEGIN IMMEDIATE");
  testing::run_batch(db_, "PRAGMA busy_timeout = 0");
  DreamEffectFenceGuard guard = enter_dream_effect_fence("cycle-7", kLease);

  auto begun = begin_dream_effect_transaction(db_, kNow);

  ASSERT_FALSE(begun);
  EXPECT_EQ(begun.error().kind, Kind::BeginFailed);
  ASSERT_TRUE(begun.error().cause);
  EXPECT_EQ(fault_class(*begun.error().cause), ombrix_memory::FaultClass::Busy);
  EXPECT_TRUE(db_.is_autocommit());
  EXPECT_FALSE(other.is_autocommit());  // the holder's transaction is untouched
  testing::run_batch(other, "ROLLBACK");
}

TEST(DreamEffectFence, ALeaseCheckThatCannotRunRollsBack) {
  testing::TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");  // never migrated: no dream_cycles table
  DreamEffectFenceGuard guard = enter_dream_effect_fence("cycle-7", kLease);

  auto begun = begin_dream_effect_transaction(db, kNow);

  ASSERT_FALSE(begun);
  EXPECT_EQ(begun.error().kind, Kind::FenceReadFailed);
  EXPECT_TRUE(db.is_autocommit());
}

}  // namespace
}  // namespace ombrix_core::daemon::dream_cycle
