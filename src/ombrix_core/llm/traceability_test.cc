#include "ombrix_core/llm/traceability.h"

#include <gtest/gtest.h>

#include <memory>

#include "ombrix_core/db_sink.h"

namespace ombrix_core::llm::traceability {
namespace {

TEST(TraceRecordTest, ForChunkDescribesExactlyThePayload) {
  const TraceRecord empty = TraceRecord::for_chunk(Route::Asr, "dictation", "api.example.com", "", false);
  EXPECT_EQ(empty.chunk_bytes, 0u);
  EXPECT_EQ(empty.chunk_xxh64, "ef46db3751d8e999");  // XXH64 of no bytes, seed 0
  EXPECT_EQ(empty.kind, Kind::Egress);
  EXPECT_EQ(empty.url, std::nullopt);

  const std::string payload("a\0b", 3);
  const TraceRecord record = TraceRecord::for_chunk(Route::Web, "web_read", "example.com", payload, true);
  EXPECT_EQ(record.chunk_bytes, 3u);
  EXPECT_EQ(record.chunk_xxh64.size(), 16u);
  EXPECT_NE(record.chunk_xxh64, TraceRecord::for_chunk(Route::Web, "web_read", "example.com", "a", true).chunk_xxh64);
  EXPECT_TRUE(record.third_party);
  EXPECT_EQ(record.purpose, "web_read");
  EXPECT_EQ(record.destination, "example.com");
}

TEST(TraceRecordTest, DatabaseSinkWithoutConnectionRefusesAndOffersNoScope) {
  const db_sink::DbTraceabilitySink sink(std::make_shared<const std::function<int64_t()>>([] { return int64_t{1}; }),
                                         nullptr);
  EXPECT_EQ(sink.dispatch_scope(), nullptr);
  EXPECT_FALSE(record_before_send(sink, TraceRecord::for_chunk(Route::MessagesApi, "p", "d", "x", true)));
}

}  // namespace
}  // namespace ombrix_core::llm::traceability
