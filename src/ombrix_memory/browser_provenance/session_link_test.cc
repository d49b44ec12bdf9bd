#include "ombrix_memory/browser_provenance/session_link.h"

#include <gtest/gtest.h>

#include <string>

#include "ombrix_memory/browser_provenance/binding.h"
#include "ombrix_memory/browser_provenance/digest.h"
#include "ombrix_memory/browser_provenance/providers.h"
#include "ombrix_memory/browser_provenance/read.h"
#include "ombrix_memory/browser_provenance/test_rows.h"
#include "ombrix_memory/testing/migrated_memory.h"

namespace ombrix_memory::browser_provenance {
namespace {

using test_rows::add_event;
using test_rows::add_session;
using test_rows::add_text_provenance;
using test_rows::add_visual_provenance;
using test_rows::stored_attribution;
using testing::run;
using testing::scalar_int;
using testing::scalar_text;

class SessionLinkTest : public testing::MigratedMemoryTest {
 protected:
  int64_t session_of(int64_t event) {
    return scalar_int(db_, "SELECT coalesce(session_id, 0) FROM event_log WHERE id = ?1", event);
  }
  std::string text_row(int64_t event) {
    return scalar_text(db_, "SELECT host || ' ' || body_sha256 FROM event_browser_provenance WHERE event_id = ?1",
                       event);
  }
};

TEST_F(SessionLinkTest, MovingAnEventRebindsItsAttributionAndUnlinkingRestoresTheUnlinkedDigest) {
  const int64_t first = add_session(db_);
  const int64_t second = add_session(db_);
  const int64_t event = add_event(db_, "capture", "msedge.exe", "text");
  add_text_provenance(db_, event, "example.com", kChromiumTextProvider, "text");
  const std::string unlinked = stored_attribution(db_, "event_browser_provenance", event);
  const std::string row = text_row(event);

  ASSERT_TRUE(set_session_link_in(db_, event, first));
  const std::string in_first = stored_attribution(db_, "event_browser_provenance", event);
  ASSERT_TRUE(set_session_link_in(db_, event, second));
  const std::string in_second = stored_attribution(db_, "event_browser_provenance", event);
  EXPECT_EQ(session_of(event), second);
  EXPECT_NE(in_first, unlinked);
  EXPECT_NE(in_second, in_first);
  EXPECT_EQ(text_row(event), row);
  auto verified = verify_stored(db_, event);
  ASSERT_TRUE(verified && verified->has_value());

  ASSERT_TRUE(unlink_session_in(db_, second));
  EXPECT_EQ(session_of(event), 0);
  EXPECT_EQ(stored_attribution(db_, "event_browser_provenance", event), unlinked);
}

TEST_F(SessionLinkTest, EventsWithoutProvenanceAreLinkedAndMissingEventsChangeNothing) {
  const int64_t session = add_session(db_);
  const int64_t plain = add_event(db_, "meeting", "zoom.us", "transcript");
  ASSERT_TRUE(set_session_link_in(db_, plain, session));
  EXPECT_EQ(session_of(plain), session);
  EXPECT_TRUE(set_session_link_in(db_, plain + 100, session));
}

TEST_F(SessionLinkTest, RefusalLeavesTheSessionLinkAsItWas) {
  const int64_t session = add_session(db_);
  const int64_t event = add_event(db_, "capture", "chrome.exe", "original");
  add_text_provenance(db_, event, "example.com", kChromiumTextProvider, "original");
  run(db_, "UPDATE event_log SET content = 'rewritten after capture' WHERE id = ?1", event);

  auto outcome = set_session_link_in(db_, event, session);
  ASSERT_FALSE(outcome);
  EXPECT_NE(outcome.error().refusal(), nullptr);
  EXPECT_EQ(session_of(event), 0);
}

TEST_F(SessionLinkTest, UnlinkVerifiesEveryEventBeforeClearingAny) {
  const int64_t session = add_session(db_);
  const int64_t good = add_event(db_, "capture", "chrome.exe", "good");
  add_text_provenance(db_, good, "example.com", kChromiumTextProvider, "good");
  const int64_t bad = add_event(db_, "capture", "chrome.exe", "bad");
  add_text_provenance(db_, bad, "example.com", kChromiumTextProvider, "bad");
  ASSERT_TRUE(set_session_link_in(db_, good, session));
  ASSERT_TRUE(set_session_link_in(db_, bad, session));
  const int64_t plain = add_event(db_, "capture", "notes.exe", "plain");
  ASSERT_TRUE(set_session_link_in(db_, plain, session));
  const std::string good_attribution = stored_attribution(db_, "event_browser_provenance", good);
  run(db_, "UPDATE event_browser_provenance SET host = 'tampered.example' WHERE event_id = ?1", bad);

  ASSERT_FALSE(unlink_session_in(db_, session));
  EXPECT_EQ(session_of(good), session);
  EXPECT_EQ(session_of(plain), session);
  EXPECT_EQ(stored_attribution(db_, "event_browser_provenance", good), good_attribution);

  run(db_, "DELETE FROM event_browser_provenance WHERE event_id = ?1", bad);
  ASSERT_TRUE(unlink_session_in(db_, session));
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM event_log WHERE session_id = ?1", session), 0);
}

TEST_F(SessionLinkTest, VisualProvenanceIsRebound) {
  const int64_t session = add_session(db_);
  const int64_t event = add_event(db_, "screen_ocr", "firefox.exe", "seen text");
  add_visual_provenance(db_, event, "mozilla.org", kFirefoxVisualProvider, "seen text");
  const std::string before = stored_attribution(db_, "visual_event_browser_provenance", event);

  run(db_, "BEGIN");
  ASSERT_TRUE(set_session_link_in(db_, event, session));
  run(db_, "COMMIT");
  EXPECT_NE(stored_attribution(db_, "visual_event_browser_provenance", event), before);
  auto verified = read(db_, event);
  ASSERT_TRUE(verified) << verified.error().to_string();
  ASSERT_TRUE(verified->has_value());
  EXPECT_EQ((*verified)->provider, kFirefoxVisualProvider);
  EXPECT_EQ((*verified)->host, "mozilla.org");

  run(db_, "BEGIN");
  ASSERT_TRUE(unlink_session_in(db_, session));
  run(db_, "COMMIT");
  EXPECT_EQ(stored_attribution(db_, "visual_event_browser_provenance", event), before);
}

}  // namespace
}  // namespace ombrix_memory::browser_provenance
