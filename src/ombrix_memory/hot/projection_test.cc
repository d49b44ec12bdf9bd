#include "ombrix_memory/hot/projection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::hot {
namespace {

struct Row {
  std::string source = "capture";
  std::string kind = "screen";
  std::optional<std::string> app_bundle_id = std::nullopt;
  std::optional<std::string> window_title = std::nullopt;
  std::optional<std::string> thread_key = std::nullopt;
  std::string content = "body";
};

class HotProjectionTest : public testing::MigratedMemoryTest {
 protected:
  void insert(int64_t id, const Row& row) {
    testing::run(db_,
                 "INSERT INTO event_log (id, ts, source, kind, app_bundle_id, window_title, thread_key, content, "
                 "content_hash, last_seen_at, dwell_ms, display_id) "
                 "VALUES (?1, 1000, ?2, ?3, ?4, ?5, ?6, ?7, 'hash', 2000, 30, NULL)",
                 id, row.source, row.kind, row.app_bundle_id, row.window_title, row.thread_key, row.content);
  }

  std::expected<HotEvent, sqlite::SqliteError> read(int64_t id) {
    return db_.query_row(std::string(kHotProjection) + " WHERE id = ?1", hot_event_from_row, id);
  }
};

TEST_F(HotProjectionTest, CopiesEveryFieldOfARow) {
  testing::run(db_,
               "INSERT INTO event_log (id, ts, source, kind, app_bundle_id, window_title, thread_key, content, "
               "content_hash, last_seen_at, dwell_ms, display_id) "
               "VALUES (7, 1000, 'capture', 'screen', 'com.app', 'Title', 'thread', 'h\u00e9llo', 'h', 2000, 30, 2)");
  const auto event = read(7);
  ASSERT_TRUE(event) << event.error().to_string();
  HotEvent expected;
  expected.id = 7;
  expected.ts = 1000;
  expected.last_seen_at = 2000;
  expected.dwell_ms = 30;
  expected.display_id = 2;
  expected.source = "capture";
  expected.kind = "screen";
  expected.app_bundle_id = "com.app";
  expected.window_title = "Title";
  expected.thread_key = "thread";
  expected.content = "h\u00e9llo";
  expected.content_chars = 5;
  EXPECT_EQ(*event, expected);
}

TEST_F(HotProjectionTest, CutsEachTextToItsCapAndFlagsTheCut) {
  struct Case {
    std::string name;
    Row row;
    HotEvent want;  // only the texts, the character count and the flags are compared
  };
  const auto want = [](auto change) {
    HotEvent event;
    event.source = "capture";
    event.kind = "screen";
    event.content = "body";
    event.content_chars = 4;
    change(event);
    return event;
  };
  const std::vector<Case> cases = {
      {"labels absent", Row{}, want([](HotEvent&) {})},
      {"source over its cap", Row{.source = std::string(5000, 's')}, want([](HotEvent& e) {
         e.source = std::string(4096, 's');
         e.source_truncated = true;
       })},
      {"kind at its cap", Row{.kind = std::string(4096, 'k')},
       want([](HotEvent& e) { e.kind = std::string(4096, 'k'); })},
      {"kind over its cap", Row{.kind = std::string(4097, 'k')}, want([](HotEvent& e) {
         e.kind = std::string(4096, 'k');
         e.kind_truncated = true;
       })},
      {"labels over their caps",
       Row{.app_bundle_id = std::string(20000, 'p'), .window_title = std::string(16385, 't'),
           .thread_key = std::string(16384, 'k')},
       want([](HotEvent& e) {
         e.app_bundle_id = std::string(16384, 'p');
         e.app_bundle_id_truncated = true;
         e.window_title = std::string(16384, 't');
         e.window_title_truncated = true;
         e.thread_key = std::string(16384, 'k');
       })},
      {"empty labels", Row{.app_bundle_id = "", .window_title = "", .thread_key = ""}, want([](HotEvent& e) {
         e.app_bundle_id = "";
         e.window_title = "";
         e.thread_key = "";
       })},
      {"empty content", Row{.content = ""}, want([](HotEvent& e) {
         e.content = "";
         e.content_chars = 0;
       })},
      {"content at its cap", Row{.content = std::string(65536, 'c')}, want([](HotEvent& e) {
         e.content = std::string(65536, 'c');
         e.content_chars = 65536;
       })},
      {"content over its cap", Row{.content = std::string(70000, 'c')}, want([](HotEvent& e) {
         e.content = std::string(65536, 'c');
         e.content_chars = 70000;
         e.content_truncated = true;
       })},
      {"cap inside a two-byte character", Row{.content = std::string(65535, 'c') + "\u00e9"}, want([](HotEvent& e) {
         e.content = std::string(65535, 'c');
         e.content_chars = 65536;
         e.content_truncated = true;
       })},
      {"cap inside a three-byte character", Row{.content = std::string(65534, 'c') + "\u20ac"},
       want([](HotEvent& e) {
         e.content = std::string(65534, 'c');
         e.content_chars = 65535;
         e.content_truncated = true;
       })},
      {"cap inside a four-byte character", Row{.content = std::string(65533, 'c') + "\U0001F600"},
       want([](HotEvent& e) {
         e.content = std::string(65533, 'c');
         e.content_chars = 65534;
         e.content_truncated = true;
       })},
      {"source cut inside a character", Row{.source = std::string(4095, 's') + "\u00e9"}, want([](HotEvent& e) {
         e.source = std::string(4095, 's');
         e.source_truncated = true;
       })},
  };
  int64_t id = 0;
  for (const auto& c : cases) {
    insert(++id, c.row);
    const auto event = read(id);
    ASSERT_TRUE(event) << c.name << ": " << event.error().to_string();
    HotEvent got = *event;
    got.id = got.ts = got.last_seen_at = got.dwell_ms = 0;
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST_F(HotProjectionTest, RefusesInvalidUtf8ExceptACharacterCutAtTheEnd) {
  struct Case {
    std::string content;
    std::optional<std::string> decoded;  // nothing: an InvalidUtf8 error
  };
  const std::vector<Case> cases = {
      {"ab\xe2\x82", "ab"},          // an unfinished euro sign
      {"ab\xf0\x9f\x98", "ab"},      // an unfinished four-byte character
      {"a\xff" "b", std::nullopt},   // never valid
      {"ab\xe0\x80", std::nullopt},  // the start of an overlong form
      {"ab\xed\xa0", std::nullopt},  // the start of a surrogate
      {"ab\x82", std::nullopt},      // a stray continuation byte
      {"a\xc3" "bc", std::nullopt},  // unfinished, but not at the end
  };
  int64_t id = 0;
  for (const auto& c : cases) {
    insert(++id, Row{.content = c.content});
    const auto event = read(id);
    if (c.decoded) {
      ASSERT_TRUE(event) << id << ": " << event.error().to_string();
      EXPECT_EQ(event->content, *c.decoded) << id;
      EXPECT_TRUE(event->content_truncated) << id;
    } else {
      ASSERT_FALSE(event) << id;
      EXPECT_EQ(event.error().kind(), sqlite::SqliteErrorKind::InvalidUtf8) << id;
    }
  }
}

TEST_F(HotProjectionTest, RefusesValuesOfTheWrongType) {
  const std::vector<std::string> rows = {
      // a text where the source prefix blob belongs
      "SELECT 1, 2, 3, 'capture', 7, X'', 0, NULL, NULL, NULL, NULL, NULL, NULL, X'', 0, 0, 0, NULL",
      // NULL where the content prefix belongs
      "SELECT 1, 2, 3, X'', 0, X'', 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0, 0, 0, NULL",
      // a real where the id belongs
      "SELECT 1.5, 2, 3, X'', 0, X'', 0, NULL, NULL, NULL, NULL, NULL, NULL, X'', 0, 0, 0, NULL",
  };
  for (const auto& sql : rows) {
    const auto event = db_.query_row(sql, hot_event_from_row);
    ASSERT_FALSE(event) << sql;
    EXPECT_EQ(event.error().kind(), sqlite::SqliteErrorKind::InvalidColumnType) << sql;
  }
  const auto short_row = db_.query_row("SELECT 1, 2, 3", hot_event_from_row);
  EXPECT_FALSE(short_row);
}

}  // namespace
}  // namespace ombrix_memory::hot
