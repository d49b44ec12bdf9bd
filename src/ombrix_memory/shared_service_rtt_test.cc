#include "ombrix_memory/shared_service_rtt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::shared_service_rtt {
namespace {

using sqlite::Connection;

constexpr int64_t kNow = 1'800'000'000'000;

TEST(SharedServiceRttInsert, StoresTheTimeAndStatusTheColumnsAdmit) {
  struct Case {
    int64_t rtt_ms;
    uint16_t status;
    std::string stored;
  };
  const Case cases[] = {
      {42, 0, "42|0"},       {42, 200, "42|200"}, {42, 999, "42|999"}, {42, 1000, "42|999"},
      {42, 65535, "42|999"}, {0, 200, "0|200"},   {-5, 200, "0|200"},
  };
  testing::MigratedMemory memory;
  Connection& db = memory.db();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rtt_ms) + " ms, status " + std::to_string(c.status));
    testing::run(db, "DELETE FROM shared_service_rtt");

    auto inserted = insert(db, {.ts = kNow, .route = "web", .rtt_ms = c.rtt_ms, .status = c.status});

    ASSERT_TRUE(inserted) << inserted.error().to_string();
    EXPECT_EQ(*inserted, testing::scalar_int(db, "SELECT id FROM shared_service_rtt"));
    EXPECT_EQ(testing::column_texts(db,
                                    "SELECT printf('%d|%s|%d|%d', ts, route, rtt_ms, status) "
                                    "FROM shared_service_rtt"),
              std::vector<std::string>{"1800000000000|web|" + c.stored});
  }
}

TEST(SharedServiceRttInsert, ARouteTheTableRefusesIsTheEnginesError) {
  testing::MigratedMemory memory;
  Connection& db = memory.db();

  auto live_relay = insert(db, {.ts = kNow, .route = "live_relay", .rtt_ms = 1, .status = 200});

  ASSERT_FALSE(live_relay);
  EXPECT_EQ(live_relay.error().primary_code(), 19) << live_relay.error().to_string();  // SQLITE_CONSTRAINT
  EXPECT_EQ(testing::scalar_int(db, "SELECT count(*) FROM shared_service_rtt"), 0);
}

}  // namespace
}  // namespace ombrix_memory::shared_service_rtt
