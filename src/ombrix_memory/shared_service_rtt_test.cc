#include "ombrix_memory/shared_service_rtt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::shared_service_rtt {
namespace {

using sqlite::Connection;

constexpr int64_t kNow = 1'800'000'000'000;

TEST(SharedServiceRttInsert, StoresTheStatusCappedAt999) {
  const std::pair<uint16_t, std::string> cases[] = {
      {0, "0"}, {200, "200"}, {999, "999"}, {1000, "999"}, {65535, "999"},
  };
  testing::MigratedMemory memory;
  Connection& db = memory.db();
  for (const auto& [status, stored] : cases) {
    SCOPED_TRACE(status);
    testing::run(db, "DELETE FROM shared_service_rtt");

    auto inserted = insert(db, {.ts = kNow, .route = "web", .rtt_ms = 42, .status = status});

    ASSERT_TRUE(inserted) << inserted.error().to_string();
    EXPECT_EQ(testing::column_texts(db, "SELECT printf('%d|%s|%d|%d', ts, route, rtt_ms, status) "
                                        "FROM shared_service_rtt"),
              std::vector<std::string>{"1800000000000|web|42|" + stored});
  }
}

TEST(SharedServiceRttInsert, ARowTheTableRefusesIsTheEnginesError) {
  testing::MigratedMemory memory;
  Connection& db = memory.db();

  auto unknown_route = insert(db, {.ts = kNow, .route = "live_relay", .rtt_ms = 1, .status = 200});
  auto negative_time = insert(db, {.ts = kNow, .route = "web", .rtt_ms = -1, .status = 200});

  ASSERT_FALSE(unknown_route);
  EXPECT_NE(unknown_route.error().message().find("CHECK constraint failed"), std::string::npos)
      << unknown_route.error().to_string();
  ASSERT_FALSE(negative_time);
  EXPECT_NE(negative_time.error().message().find("CHECK constraint failed"), std::string::npos)
      << negative_time.error().to_string();
  EXPECT_EQ(testing::scalar_int(db, "SELECT count(*) FROM shared_service_rtt"), 0);
}

}  // namespace
}  // namespace ombrix_memory::shared_service_rtt
