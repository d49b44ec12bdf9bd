#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ombrix_memory/browser_provenance/binding.h"
#include "ombrix_memory/browser_provenance/digest.h"
#include "ombrix_memory/browser_provenance/providers.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/visual_browser_provenance.h"

// Rows as capture writes them, for tests of provenance and of the operations
// that must keep it verifiable.
namespace ombrix_memory::browser_provenance::test_rows {

inline int64_t add_event(sqlite::Connection& db, std::string_view source, std::string_view app,
                         std::string_view body, int64_t ts = 1'700'000'000'000) {
  testing::run(db,
               "INSERT INTO event_log (ts, source, kind, app_bundle_id, window_title, content, content_hash, "
               "last_seen_at, display_id) VALUES (?1, ?2, 'text', ?3, 'Page title', ?4, '0123456789abcdef', ?1, 2)",
               ts, source, app, body);
  return db.last_insert_rowid();
}

inline int64_t add_session(sqlite::Connection& db, std::string_view kind = "meeting", int64_t started_at = 1'000) {
  testing::run(db,
               "INSERT INTO sessions (kind, started_at, confidence, provenance, created_at, updated_at) "
               "VALUES (?1, ?2, 0.8, '{}', ?2, ?2)",
               kind, started_at);
  return db.last_insert_rowid();
}

// A text provenance whose digests match the event as it is now. Firefox rows
// keep the Chromium name in `provider` and their own in `source_provider`.
inline void add_text_provenance(sqlite::Connection& db, int64_t event_id, std::string_view host,
                                std::string_view provider, std::string_view body) {
  const std::string body_digest = digest(body);
  auto bound = binding(db, event_id, host, provider, body_digest);
  ASSERT_TRUE(bound) << bound.error().to_string();
  const std::optional<std::string_view> source_provider =
      provider == kChromiumTextProvider ? std::nullopt : std::optional(provider);
  testing::run(db,
               "INSERT INTO event_browser_provenance (event_id, host, provider, attribution_sha256, body_sha256, "
               "source_provider) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
               event_id, host, kChromiumTextProvider, *bound, body_digest, source_provider);
}

inline void add_visual_provenance(sqlite::Connection& db, int64_t event_id, std::string_view host,
                                  std::string_view provider, std::string_view body) {
  const std::string body_digest = digest(body);
  auto bound = visual_browser_provenance::event_binding(db, event_id, provider, host, body_digest);
  ASSERT_TRUE(bound) << bound.error().to_string();
  const std::optional<std::string_view> source_provider =
      provider == kChromiumVisualProvider ? std::nullopt : std::optional(provider);
  testing::run(db,
               "INSERT INTO visual_event_browser_provenance (event_id, host, provider, attribution_sha256, "
               "body_sha256, source_provider) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
               event_id, host, kChromiumVisualProvider, *bound, body_digest, source_provider);
}

inline std::string stored_attribution(sqlite::Connection& db, std::string_view table, int64_t event_id) {
  return testing::scalar_text(db, "SELECT attribution_sha256 FROM " + std::string(table) + " WHERE event_id = ?1",
                              event_id);
}

}  // namespace ombrix_memory::browser_provenance::test_rows
