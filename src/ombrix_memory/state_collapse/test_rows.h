#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/state_rows.h"

namespace ombrix_memory::state_collapse {

inline constexpr int64_t kDay = 86'400'000;

// A memory where the same commitment or loop was picked up from the screen
// more than once: screen captures of pages, and rows standing on them.
class CollapseMemoryTest : public testing::StateMemoryTest {
 protected:
  int64_t capture(std::string_view title = "Q3 plan - Docs - Google Chrome", std::string_view app = "com.example.docs",
                  std::string_view source = "screen_text", std::optional<std::string> thread_key = std::nullopt,
                  int64_t ts = 1000) {
    testing::run(db_,
                 "INSERT INTO event_log (ts, source, kind, app_bundle_id, window_title, thread_key, content, "
                 "content_hash, last_seen_at, window_key) VALUES (?1, ?2, 'window', ?3, ?4, ?5, 'text', "
                 "'0000000000000000', ?1, '')",
                 ts, source, app, title, thread_key);
    return db_.last_insert_rowid();
  }

  // A commitment of ours created at `created_at`, standing on `event`.
  int64_t commitment(std::string_view description, int64_t event, int64_t created_at = 1000, double confidence = 0.7) {
    const int64_t id = add_commitment(description, confidence);
    testing::run(db_, "UPDATE commitments SET created_at = ?2 WHERE id = ?1", id, created_at);
    link("commitments", id, event);
    return id;
  }

  int64_t loop(std::string_view description, int64_t event, int64_t created_at = 1000) {
    const int64_t id = add_open_loop(description);
    testing::run(db_, "UPDATE open_loops SET created_at = ?2, opened_at = ?2 WHERE id = ?1", id, created_at);
    link("open_loops", id, event);
    return id;
  }

  int64_t count(const std::string& sql) { return testing::scalar_int(db_, sql); }
};

}  // namespace ombrix_memory::state_collapse
