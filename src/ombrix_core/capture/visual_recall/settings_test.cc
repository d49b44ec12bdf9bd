#include "ombrix_core/capture/visual_recall/settings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_core::capture::visual_recall {
namespace {

class VisualRecallSettings : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& text) {
    std::ofstream(path_, std::ios::binary) << text;
    return path_;
  }

  ombrix_memory::testing::TempDir dir_;
  std::filesystem::path path_ = dir_.path() / "visual_recall.json";
};

TEST_F(VisualRecallSettings, ReadsEveryAcceptedShapeAndFallsBackToDisabledOnDamage) {
  struct Case {
    const char* text;
    Settings expected;
  };
  const Case cases[] = {
      {R"({"enabled": false, "retention": {"days": 7}})", {7, false}},
      {R"({"retention": {"days": 3650}})", {3650, true}},
      {R"({"retention": {"days": 3651}})", {3, true}},
      {R"({"retention": {"days": 0}})", {3, true}},
      {R"({"retention": null, "retention_days": 30})", {30, true}},
      {R"({"retention": {"days": 7}, "retention_days": 30})", {7, true}},
      {R"({"retention": [14], "future_key": 1})", {14, true}},
      {R"([false, {"days": 5}])", {5, false}},
      {R"({})", {3, true}},
      // Damage of any kind must not keep frames the user may have switched off.
      {R"({"retention": {}})", {3, false}},
      {R"({"enabled": true, "enabled": false})", {3, false}},
      {R"({"enabled": "yes"})", {3, false}},
      {R"({"retention": {"days": -1}})", {3, false}},
      {R"({"enabled": true} trailing)", {3, false}},
      {"", {3, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(load_settings(write(c.text)), c.expected) << c.text;
  }
}

TEST_F(VisualRecallSettings, AMissingFileKeepsFramesForThreeDays) {
  EXPECT_EQ(load_settings(dir_.path() / "absent" / "visual_recall.json"), (Settings{3, true}));
}

TEST_F(VisualRecallSettings, TheFileLockIsBesideTheSettingsAndExcludesASecondHolder) {
  const std::filesystem::path nested = dir_.path() / "data" / "visual_recall.json";
  {
    auto held = SettingsFileLock::acquire(nested);
    ASSERT_TRUE(held) << held.error();
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / "data" / ".visual_recall.json.lock"));
    // Another open file description, as another process would have, cannot take it meanwhile.
    const int other = ::open((dir_.path() / "data" / ".visual_recall.json.lock").c_str(), O_RDWR);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
  }
  auto again = SettingsFileLock::acquire(nested);
  EXPECT_TRUE(again);
}

}  // namespace
}  // namespace ombrix_core::capture::visual_recall
