#include "ombrix_memory/browser_provenance/read.h"

#include <gtest/gtest.h>

#include <string>

#include "ombrix_memory/browser_provenance/binding.h"
#include "ombrix_memory/browser_provenance/canonical_json.h"
#include "ombrix_memory/browser_provenance/digest.h"
#include "ombrix_memory/browser_provenance/providers.h"
#include "ombrix_memory/browser_provenance/test_rows.h"
#include "ombrix_memory/testing/migrated_memory.h"

namespace ombrix_memory::browser_provenance {
namespace {

using test_rows::add_event;
using test_rows::add_text_provenance;
using testing::run;

bool refused(const Error& error) { return error.refusal() != nullptr; }

bool no_row(const Error& error) {
  return error.sqlite() != nullptr && error.sqlite()->kind() == sqlite::SqliteErrorKind::QueryReturnedNoRows;
}

class BrowserProvenanceReadTest : public testing::MigratedMemoryTest {
 protected:
  // A Chrome event with a verified provenance for example.com.
  int64_t chrome_event(const std::string& body = "page text") {
    const int64_t id = add_event(db_, "capture", "chrome.exe", body);
    add_text_provenance(db_, id, "example.com", kChromiumTextProvider, body);
    return id;
  }
};

TEST_F(BrowserProvenanceReadTest, BindingCoversTheEventRowAsCanonicalJson) {
  const int64_t id = add_event(db_, "capture", "chrome.exe", "body", 1'234);
  run(db_, "UPDATE event_log SET thread_key = 'tab \"1\"' WHERE id = ?1", id);
  const std::string event_digest =
      digest("[\"event-browser-attribution-v1\",[" + std::to_string(id) +
             ",1234,\"capture\",\"text\",\"chrome.exe\",\"Page title\",\"tab \\\"1\\\"\",null,2]]");
  const std::string body_digest = digest("body");
  const std::string expected = digest("[\"event-browser-source-v1\",\"" + event_digest + "\",\"example.com\",\"" +
                                      std::string(kChromiumTextProvider) + "\",\"" + body_digest + "\"]");

  auto bound = binding(db_, id, "example.com", kChromiumTextProvider, body_digest);
  ASSERT_TRUE(bound) << bound.error().to_string();
  EXPECT_EQ(*bound, expected);
}

TEST_F(BrowserProvenanceReadTest, BindingQualifiesOnlyCapturedTextOfTheMatchingBrowser) {
  const int64_t id = add_event(db_, "capture", "chrome.exe", "body");
  const std::string body_digest = digest("body");
  EXPECT_TRUE(refused(binding(db_, id, "example.com", kFirefoxTextProvider, body_digest).error()));

  run(db_, "UPDATE event_log SET window_title = CAST(X'410042' AS TEXT) WHERE id = ?1", id);
  EXPECT_TRUE(refused(binding(db_, id, "example.com", kChromiumTextProvider, body_digest).error()));

  run(db_, "UPDATE event_log SET window_title = ?2 WHERE id = ?1", id, std::string(16385, 't'));
  EXPECT_TRUE(no_row(binding(db_, id, "example.com", kChromiumTextProvider, body_digest).error()));

  run(db_, "UPDATE event_log SET window_title = 'ok', source = 'screen_ocr' WHERE id = ?1", id);
  EXPECT_TRUE(no_row(binding(db_, id, "example.com", kChromiumTextProvider, body_digest).error()));
  EXPECT_TRUE(no_row(binding(db_, id + 100, "example.com", kChromiumTextProvider, body_digest).error()));
}

TEST_F(BrowserProvenanceReadTest, ReadsVerifiedChromiumAndFirefoxRows) {
  const int64_t chrome = chrome_event();
  const int64_t firefox = add_event(db_, "capture", "firefox.exe", "fox text");
  add_text_provenance(db_, firefox, "mozilla.org", kFirefoxTextProvider, "fox text");

  auto read_chrome = read(db_, chrome);
  ASSERT_TRUE(read_chrome) << read_chrome.error().to_string();
  ASSERT_TRUE(read_chrome->has_value());
  EXPECT_EQ((*read_chrome)->host, "example.com");
  EXPECT_EQ((*read_chrome)->provider, kChromiumTextProvider);
  EXPECT_EQ((*read_chrome)->body_sha256, digest("page text"));

  EXPECT_EQ(testing::scalar_text(db_, "SELECT provider FROM event_browser_provenance WHERE event_id = ?1", firefox),
            kChromiumTextProvider);
  auto read_firefox = verify_stored(db_, firefox);
  ASSERT_TRUE(read_firefox) << read_firefox.error().to_string();
  ASSERT_TRUE(read_firefox->has_value());
  EXPECT_EQ((*read_firefox)->provider, kFirefoxTextProvider);

  auto none = read(db_, add_event(db_, "capture", "chrome.exe", "no provenance"));
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
}

TEST_F(BrowserProvenanceReadTest, RefusesRowsThatNoLongerMatchTheirEvent) {
  struct Case {
    const char* what;
    const char* tamper;  // ?1 is the event id
  };
  const Case cases[] = {
      {"non-canonical host", "UPDATE event_browser_provenance SET host = 'Example.com' WHERE event_id = ?1"},
      {"another host", "UPDATE event_browser_provenance SET host = 'example.org' WHERE event_id = ?1"},
      {"attribution", "UPDATE event_browser_provenance SET attribution_sha256 = printf('%.64d', 0) WHERE event_id = ?1"},
      {"title", "UPDATE event_log SET window_title = 'Other page' WHERE id = ?1"},
      {"application spelling", "UPDATE event_log SET app_bundle_id = 'Chrome.exe' WHERE id = ?1"},
      {"session link", "UPDATE event_log SET session_id = (SELECT max(id) FROM sessions) WHERE id = ?1"},
  };
  test_rows::add_session(db_);
  for (const auto& c : cases) {
    const int64_t id = chrome_event();
    run(db_, c.tamper, id);
    auto outcome = read(db_, id);
    ASSERT_FALSE(outcome) << c.what;
    EXPECT_TRUE(refused(outcome.error())) << c.what << ": " << outcome.error().to_string();
  }
}

TEST_F(BrowserProvenanceReadTest, MalformedRowsAreRefusedAndLeftInPlace) {
  const char* malformations[] = {
      "host = printf('%.254c', 'a')",
      "host = 'Example.com'",
      "body_sha256 = substr(body_sha256, 2)",
      "attribution_sha256 = upper(attribution_sha256)",
      "source_provider = 'windows-wgc-display-uia-firefox-v1'",
  };
  // Only a row written around the table's checks can take these shapes.
  run(db_, "PRAGMA ignore_check_constraints = ON");
  for (const char* malformation : malformations) {
    const int64_t id = chrome_event();
    run(db_, std::string("UPDATE event_browser_provenance SET ") + malformation + " WHERE event_id = ?1", id);

    auto outcome = read(db_, id);

    ASSERT_FALSE(outcome) << malformation;
    EXPECT_TRUE(refused(outcome.error())) << malformation << ": " << outcome.error().to_string();
    EXPECT_EQ(testing::scalar_int(db_, "SELECT count(*) FROM event_browser_provenance WHERE event_id = ?1", id), 1);
  }
}

TEST_F(BrowserProvenanceReadTest, EventThatNoLongerQualifiesFailsWithNoRow) {
  const int64_t id = chrome_event();
  run(db_, "UPDATE event_log SET kind = 'screen' WHERE id = ?1", id);
  auto outcome = read(db_, id);
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(no_row(outcome.error()));
}

TEST_F(BrowserProvenanceReadTest, EventWithBothKindsIsNeverBelieved) {
  const int64_t id = chrome_event();
  // Bound while the event was recognised text, then turned back into captured
  // text: the text row verifies, the visual one no longer qualifies.
  run(db_, "UPDATE event_log SET source = 'screen_ocr' WHERE id = ?1", id);
  test_rows::add_visual_provenance(db_, id, "example.com", kChromiumVisualProvider, "page text");
  run(db_, "UPDATE event_log SET source = 'capture' WHERE id = ?1", id);
  auto outcome = read(db_, id);
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(no_row(outcome.error())) << outcome.error().to_string();
}

TEST_F(BrowserProvenanceReadTest, VerifyStoredChecksTheBodyUpToItsLimit) {
  const std::string at_limit(kMaxBodyBytes, 'x');
  const int64_t fits = chrome_event(at_limit);
  auto verified = verify_stored(db_, fits);
  ASSERT_TRUE(verified) << verified.error().to_string();
  EXPECT_TRUE(verified->has_value());

  const int64_t too_long = chrome_event(at_limit + "x");
  auto unreadable = verify_stored(db_, too_long);
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(no_row(unreadable.error()));

  const int64_t rewritten = chrome_event("original");
  run(db_, "UPDATE event_log SET content = 'rewritten' WHERE id = ?1", rewritten);
  EXPECT_TRUE(read(db_, rewritten));
  auto mismatch = verify_stored(db_, rewritten);
  ASSERT_FALSE(mismatch);
  EXPECT_TRUE(refused(mismatch.error()));
}

TEST(BrowserProvenanceBodyTest, VerifyBodyRefusesNulAndOversizedBodies) {
  const BrowserProvenance nul{"example.com", std::string(kChromiumTextProvider), "", digest(std::string("a\0b", 3))};
  EXPECT_FALSE(nul.verify_body(std::string("a\0b", 3)));
  const std::string big(kMaxBodyBytes + 1, 'x');
  const BrowserProvenance oversized{"example.com", std::string(kChromiumTextProvider), "", digest(big)};
  EXPECT_FALSE(oversized.verify_body(big));
  const BrowserProvenance plain{"example.com", std::string(kChromiumTextProvider), "", digest("abc")};
  EXPECT_TRUE(plain.verify_body("abc"));
  EXPECT_FALSE(plain.verify_body("abd"));
}

}  // namespace
}  // namespace ombrix_memory::browser_provenance
