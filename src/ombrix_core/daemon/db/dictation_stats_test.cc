#include "ombrix_core/daemon/db/dictation_stats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/wipe.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_core::daemon::db::dictation_stats {
namespace {

constexpr int64_t kNow = 1'800'000'000'000;

class DictationStatsOnTheHandle : public ::testing::Test {
 protected:
  DictationStatsOnTheHandle() { ombrix_memory::testing::migrate_rest(setup_); }

  uint64_t epoch() { return wipe::erase_state(db_).dictation_erase_generation.load(); }

  ombrix_memory::testing::TempDir dir_;
  ombrix_memory::sqlite::Connection setup_ = ombrix_memory::testing::open_encrypted(dir_.path() / "memory.db");
  Db db_ = Db::create(ombrix_memory::testing::open_encrypted(dir_.path() / "memory.db"), [] { return kNow; });
};

TEST_F(DictationStatsOnTheHandle, RecordsOnlyDictationsNoWipeOvertookAndSummarisesThem) {
  const uint64_t before_wipe = epoch();
  wipe::erase_state(db_).dictation_erase_generation.fetch_add(1);

  EXPECT_FALSE(record_dictation(db_, before_wipe, kNow - 5'000, 10, 0, 4'000));
  EXPECT_TRUE(record_dictation(db_, epoch(), kNow - 3'000, 120, 0, 60'000));

  EXPECT_EQ(ombrix_memory::testing::scalar_int(setup_, "SELECT count(*) FROM dictation_stats"), 1);
  EXPECT_TRUE(setup_.is_autocommit());
  const auto stats = dictation_stats(db_);
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->words, 120u);
  EXPECT_EQ(stats->per_minute, 120u);
  EXPECT_EQ(stats->streak_days, 1u);
  EXPECT_EQ(db_.health().faults_total(), 0u) << "a wipe that overtook a dictation is no fault";
}

TEST_F(DictationStatsOnTheHandle, AWriteThatFailsStoresNothingAndIsNoted) {
  constexpr uint64_t kTooLarge = uint64_t{std::numeric_limits<int64_t>::max()} + 1;
  ombrix_memory::testing::run(setup_,
                              "CREATE TRIGGER refuse_long_dictations BEFORE INSERT ON dictation_stats "
                              "WHEN NEW.speech_ms > 3600000 BEGIN SELECT RAISE(ABORT, 'too long'); END");

  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(record_dictation(db_, epoch(), kNow - 2'000, 1, 0, kTooLarge));
  EXPECT_FALSE(record_dictation(db_, epoch(), kNow - 2'000, kTooLarge, 0, 1));
  EXPECT_FALSE(record_dictation(db_, epoch(), kNow - 2'000, 1, 0, 7'200'000));
  const std::string log = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(log,
            "[memory] voice.record_dictation failed: to_sql\n"
            "[memory] voice.record_dictation failed: to_sql\n"
            "[memory] voice.record_dictation failed: constraint\n");
  EXPECT_EQ(db_.health().faults_total(), 3u);
  EXPECT_EQ(ombrix_memory::testing::scalar_int(setup_, "SELECT count(*) FROM dictation_stats"), 0);
  EXPECT_TRUE(setup_.is_autocommit()) << "the refused insert's transaction was rolled back";
}

}  // namespace
}  // namespace ombrix_core::daemon::db::dictation_stats
