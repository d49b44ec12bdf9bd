#include "ombrix_memory/llm_usage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::llm_usage {
namespace {

UsageRow row(std::string route, std::string outcome = "ok") {
  return {.ts = 1'800'000'000'000,
          .route = std::move(route),
          .prompt_id = "brief.morning",
          .prompt_version = 3,
          .model = "model-a",
          .input_tokens = 1200,
          .output_tokens = 300,
          .cache_read_tokens = 800,
          .cache_write_tokens = 40,
          .estimated = true,
          .first_token_ms = std::nullopt,
          .total_ms = 2500,
          .outcome = std::move(outcome)};
}

class LlmUsageInsert : public testing::MigratedMemoryTest {};

TEST_F(LlmUsageInsert, StoresEveryColumnAndAnswersTheNewRowsId) {
  UsageRow streamed = row("messages_api");
  streamed.first_token_ms = 180;
  const UsageRow unmeasured = row("batch_relay", "rate_limited");

  auto first = insert(db_, streamed);
  auto second = insert(db_, unmeasured);

  ASSERT_TRUE(first) << first.error().to_string();
  ASSERT_TRUE(second) << second.error().to_string();
  EXPECT_EQ(testing::column_texts(db_, "SELECT id FROM llm_usage ORDER BY id"),
            (std::vector<std::string>{std::to_string(*first), std::to_string(*second)}));
  EXPECT_EQ(testing::column_texts(
                db_,
                "SELECT printf('%d|%s|%s|%d|%s|%d|%d|%d|%d|%d|%s|%d|%s', ts, route, prompt_id, prompt_version, "
                "model, input_tokens, output_tokens, cache_read_tokens, cache_write_tokens, estimated, "
                "coalesce(first_token_ms, 'null'), total_ms, outcome) FROM llm_usage ORDER BY id"),
            (std::vector<std::string>{
                "1800000000000|messages_api|brief.morning|3|model-a|1200|300|800|40|1|180|2500|ok",
                "1800000000000|batch_relay|brief.morning|3|model-a|1200|300|800|40|1|null|2500|rate_limited"}));
}

TEST_F(LlmUsageInsert, RoutesAndOutcomesOutsideTheTablesListsAreRefused) {
  for (const UsageRow& refused : {row("support"), row("web"), row("mcp", "timeout")}) {
    SCOPED_TRACE(refused.route + "/" + refused.outcome);
    auto inserted = insert(db_, refused);
    ASSERT_FALSE(inserted);
    EXPECT_EQ(inserted.error().primary_code(), 19) << inserted.error().to_string();  // SQLITE_CONSTRAINT
  }
  EXPECT_EQ(testing::scalar_int(db_, "SELECT count(*) FROM llm_usage"), 0);
}

}  // namespace
}  // namespace ombrix_memory::llm_usage
