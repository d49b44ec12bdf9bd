// Admitted id sets rendered for an IN list, checked against SQLite itself.
#include "ombrix_memory/search/federated/admitted_ids.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>

#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::search::federated {
namespace {

constexpr int64_t kSmallest = std::numeric_limits<int64_t>::min();
constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();

TEST(AdmittedIdsSql, RendersIdsAscendingJoinedByCommas) {
  EXPECT_EQ(admitted_ids_sql({}), "NULL");
  EXPECT_EQ(admitted_ids_sql({12, 3}), "3,12");
  EXPECT_EQ(admitted_ids_sql({7}), "7");
  EXPECT_EQ(admitted_ids_sql({kLargest, 0, -5, kSmallest}),
            "-9223372036854775808,-5,0,9223372036854775807");
}

class AdmittedIdsInSql : public testing::MigratedMemoryTest {
 protected:
  // The values of `candidates` that "x IN (<rendered set>)" keeps, as SQLite reads the list.
  std::string kept(const std::set<int64_t>& admitted) {
    return testing::scalar_text(db_,
                                "SELECT COALESCE(group_concat(value, ','), '') FROM (SELECT value FROM json_each(?1) "
                                "WHERE value IN (" + admitted_ids_sql(admitted) + ") ORDER BY value)",
                                "[-9223372036854775808, -1, 0, 1, 9223372036854775807]");
  }
};

TEST_F(AdmittedIdsInSql, SqliteReadsTheExtremeIdsAsTheSameIntegers) {
  EXPECT_EQ(kept({kSmallest, kLargest}), "-9223372036854775808,9223372036854775807");
  EXPECT_EQ(kept({-1, 1}), "-1,1");
  EXPECT_EQ(kept({}), "");
  // Neither end of the range turns into a floating-point value on the way.
  EXPECT_EQ(testing::scalar_text(db_, "SELECT typeof(" + admitted_ids_sql({kSmallest}) + ") || ' ' || typeof(" +
                                          admitted_ids_sql({kLargest}) + ")"),
            "integer integer");
}

}  // namespace
}  // namespace ombrix_memory::search::federated
