#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ombrix_memory/screen_frames/store.h"
#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"

// A migrated encrypted memory with helpers that write events by SQL and
// frames through the store, for the tests of the frame functions.
namespace ombrix_memory::screen_frames::testing_support {

// What a test frame needs; the picture is `size` bytes of 0xFF.
struct TestFrame {
  int64_t created_at_ms = 1'000;
  std::optional<int64_t> event_id = std::nullopt;
  std::optional<int64_t> accessibility_event_id = std::nullopt;
  std::optional<std::string> app = "com.example.editor";
  size_t size = 16;
  std::optional<FocusRect> focus = std::nullopt;
};

class FrameMemory : public ombrix_memory::testing::MigratedMemoryTest {
 protected:
  int64_t add_event(const std::string& source, const std::string& content, int64_t ts = 1'000,
                    const std::string& app = "com.example.editor") {
    auto done = db_.execute(
        "INSERT INTO event_log (ts, source, kind, app_bundle_id, window_title, content, content_hash, last_seen_at) "
        "VALUES (?1, ?2, 'text', ?3, 'Window', ?4, '0123456789abcdef', ?1)",
        ts, source, app, content);
    EXPECT_TRUE(done) << done.error().to_string();
    return db_.last_insert_rowid();
  }

  int64_t add_frame(const TestFrame& wanted) {
    const std::vector<uint8_t> picture(wanted.size, 0xFF);
    NewFrame frame;
    frame.created_at_ms = wanted.created_at_ms;
    frame.event_id = wanted.event_id;
    frame.accessibility_event_id = wanted.accessibility_event_id;
    if (wanted.app) frame.app_bundle_id = *wanted.app;
    frame.window_title = "Window";
    frame.display_id = 1;
    frame.width = 1280;
    frame.height = 800;
    frame.bytes = picture;
    frame.focus = wanted.focus;
    auto id = insert(db_, frame);
    EXPECT_TRUE(id) << id.error().to_string();
    return id.value_or(-1);
  }

  bool event_exists(int64_t id) {
    return ombrix_memory::testing::scalar_int(db_, "SELECT count(*) FROM event_log WHERE id = ?1", id) == 1;
  }

  bool frame_exists(int64_t id) {
    return ombrix_memory::testing::scalar_int(db_, "SELECT count(*) FROM screen_frames WHERE id = ?1", id) == 1;
  }
};

}  // namespace ombrix_memory::screen_frames::testing_support
