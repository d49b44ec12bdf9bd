#include "ombrix_memory/atomic_scope.h"

#include <gtest/gtest.h>

#include <string>

#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_memory::atomic_scope {
namespace {

using sqlite::Connection;

class AtomicScopeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db.execute_batch("CREATE TABLE rows (label TEXT NOT NULL) STRICT")); }

  void insert(Connection& connection, const std::string& label) {
    ASSERT_TRUE(connection.execute("INSERT INTO rows (label) VALUES (?)", label));
  }

  std::string labels() {
    auto all = db.query_row("SELECT coalesce(group_concat(label, ','), '') FROM (SELECT label FROM rows ORDER BY label)",
                            [](const sqlite::Statement& row) { return row.column_text(0); });
    return all.value_or("<error>");
  }

  AtomicTransaction open(Behavior behavior = Behavior::Deferred) { return *transaction_with_behavior(db, behavior); }

  testing::TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");
};

TEST_F(AtomicScopeTest, TopLevelScopeIsATransactionAndNestedOnesAreSavepoints) {
  for (Behavior behavior : {Behavior::Deferred, Behavior::Immediate, Behavior::Exclusive}) {
    AtomicTransaction outer = open(behavior);
    EXPECT_FALSE(outer.is_savepoint());
    EXPECT_FALSE(db.is_autocommit());
    AtomicTransaction inner = open(behavior);
    EXPECT_TRUE(inner.is_savepoint());
    ASSERT_TRUE(std::move(inner).commit());
    ASSERT_TRUE(std::move(outer).commit());
    EXPECT_TRUE(db.is_autocommit());
  }
}

TEST_F(AtomicScopeTest, SavepointNamesComeFromOneProcessWideCounter) {
  testing::TempDir other_dir;
  Connection other = testing::open_encrypted(other_dir / "other.db");
  AtomicTransaction outer = open();
  AtomicTransaction other_outer = *transaction_with_behavior(other, Behavior::Deferred);

  uint64_t next = NEXT_SCOPE.load();
  AtomicTransaction first = open();
  AtomicTransaction second = *transaction_with_behavior(other, Behavior::Deferred);
  EXPECT_EQ(first.savepoint_name(), "ombrix_storage_" + std::to_string(next));
  EXPECT_EQ(second.savepoint_name(), "ombrix_storage_" + std::to_string(next + 1));
}

TEST_F(AtomicScopeTest, ThreeDeepWithAFailureInTheMiddleUndoesOnlyTheMiddle) {
  {
    AtomicTransaction outer = open();
    insert(outer.connection(), "a-outer-before");
    {
      AtomicTransaction middle = open();
      insert(middle.connection(), "b-middle");
      {
        AtomicTransaction inner = open();
        insert(inner.connection(), "c-inner");
        ASSERT_TRUE(std::move(inner).commit());
      }
      // The middle scope fails here and is dropped: its own rows and the committed inner ones go.
      auto failed = middle.connection().execute_batch("INSERT INTO rows (label) VALUES (NULL)");
      ASSERT_FALSE(failed);
      EXPECT_EQ(fault_class_text(sqlite::fault_class(failed.error())), "constraint");
    }
    insert(outer.connection(), "d-outer-after");
    ASSERT_TRUE(std::move(outer).commit());
  }
  EXPECT_EQ(labels(), "a-outer-before,d-outer-after");
}

TEST_F(AtomicScopeTest, NestingOutcomes) {
  struct Case {
    std::string name;
    bool commit_inner;
    bool commit_outer;
    std::string remaining;
  };
  const Case cases[] = {
      {"inner committed, outer dropped", true, false, ""},
      {"inner dropped, outer committed", false, true, "outer"},
      {"both committed", true, true, "inner,outer"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(db.execute_batch("DELETE FROM rows"));
    {
      AtomicTransaction outer = open();
      insert(outer.connection(), "outer");
      {
        AtomicTransaction inner = open();
        insert(inner.connection(), "inner");
        if (c.commit_inner) {
          ASSERT_TRUE(std::move(inner).commit());
        }
      }
      if (c.commit_outer) {
        ASSERT_TRUE(std::move(outer).commit());
      }
    }
    EXPECT_TRUE(db.is_autocommit()) << c.name;
    EXPECT_EQ(labels(), c.remaining) << c.name;
  }
}

TEST_F(AtomicScopeTest, ScopeInsideAPlainBeginIsASavepointThatLeavesTheTransactionOpen) {
  ASSERT_TRUE(db.execute_batch("BEGIN"));
  {
    AtomicTransaction scope = open(Behavior::Immediate);
    EXPECT_TRUE(scope.is_savepoint());
    insert(scope.connection(), "kept");
    ASSERT_TRUE(std::move(scope).commit());
  }
  EXPECT_FALSE(db.is_autocommit());
  ASSERT_TRUE(db.execute_batch("COMMIT"));
  EXPECT_EQ(labels(), "kept");
}

TEST_F(AtomicScopeTest, FailedCommitLeavesNoOpenTransaction) {
  // In rollback-journal mode a reader's shared lock keeps a writer from committing.
  ASSERT_TRUE(db.execute_batch("PRAGMA busy_timeout = 0; PRAGMA journal_mode = DELETE"));
  Connection rival = *Connection::open(dir / "memory.db", sqlite::kOpenReadWrite);
  ASSERT_TRUE(apply_key(rival, testing::test_key()));

  AtomicTransaction scope = open();
  insert(scope.connection(), "lost");
  ASSERT_TRUE(rival.execute_batch("BEGIN; SELECT count(*) FROM rows;"));
  auto committed = std::move(scope).commit();
  ASSERT_FALSE(committed);
  EXPECT_EQ(fault_class_text(sqlite::fault_class(committed.error())), "busy");
  EXPECT_TRUE(db.is_autocommit());
  ASSERT_TRUE(rival.execute_batch("COMMIT"));
  EXPECT_EQ(labels(), "");
}

TEST_F(AtomicScopeTest, DroppingAfterTheTransactionAlreadyEndedLeavesTheConnectionUsable) {
  {
    AtomicTransaction scope = open();
    insert(scope.connection(), "gone");
    ASSERT_TRUE(db.execute_batch("ROLLBACK"));  // stands in for SQLite ending the transaction on its own
  }
  EXPECT_TRUE(db.is_autocommit());
  insert(db, "after");
  EXPECT_EQ(labels(), "after");
}

}  // namespace
}  // namespace ombrix_memory::atomic_scope
