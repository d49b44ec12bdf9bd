#include "ombrix_memory/visual_browser_provenance.h"

#include <gtest/gtest.h>

#include <string>

#include "ombrix_memory/browser_provenance/digest.h"
#include "ombrix_memory/browser_provenance/providers.h"
#include "ombrix_memory/browser_provenance/test_rows.h"
#include "ombrix_memory/testing/migrated_memory.h"

namespace ombrix_memory::visual_browser_provenance {
namespace {

using browser_provenance::digest;
using browser_provenance::kChromiumVisualProvider;
using browser_provenance::kFirefoxVisualProvider;
using browser_provenance::test_rows::add_event;
using browser_provenance::test_rows::add_visual_provenance;
using browser_provenance::test_rows::stored_attribution;
using testing::run;

bool no_row(const Error& error) {
  return error.sqlite() != nullptr && error.sqlite()->kind() == sqlite::SqliteErrorKind::QueryReturnedNoRows;
}

class VisualProvenanceTest : public testing::MigratedMemoryTest {};

TEST_F(VisualProvenanceTest, BindingCoversTheWindowBoundsWithoutALeadingTag) {
  const int64_t id = add_event(db_, "screen_text", "chrome.exe", "body", 55);
  const std::string body = digest("body");
  const std::string event_digest =
      digest("[\"visual-event-attribution-v1\",[" + std::to_string(id) +
             ",55,\"screen_text\",\"text\",\"chrome.exe\",\"Page title\",null,null,2,null]]");
  auto bound = event_binding(db_, id, kChromiumVisualProvider, "example.com", body);
  ASSERT_TRUE(bound) << bound.error().to_string();
  EXPECT_EQ(*bound, digest("[\"" + std::string(kChromiumVisualProvider) + "\",\"" + event_digest +
                           "\",\"example.com\",\"" + body + "\"]"));

  run(db_, "UPDATE event_log SET window_bounds = ?2 WHERE id = ?1", id, std::string(4096, 'b'));
  EXPECT_TRUE(event_binding(db_, id, kChromiumVisualProvider, "example.com", body));
  run(db_, "UPDATE event_log SET window_bounds = ?2 WHERE id = ?1", id, std::string(4097, 'b'));
  EXPECT_TRUE(no_row(event_binding(db_, id, kChromiumVisualProvider, "example.com", body).error()));
}

TEST_F(VisualProvenanceTest, ProviderMustMatchTheBrowserAndTheEventMustBeRecognisedText) {
  const int64_t firefox = add_event(db_, "screen_ocr", "firefox.exe", "body");
  const int64_t chrome = add_event(db_, "screen_ocr", "chrome.exe", "body");
  const int64_t captured = add_event(db_, "capture", "chrome.exe", "body");
  const std::string body = digest("body");
  EXPECT_NE(event_binding(db_, firefox, kChromiumVisualProvider, "a.example", body).error().refusal(), nullptr);
  EXPECT_NE(event_binding(db_, chrome, kFirefoxVisualProvider, "a.example", body).error().refusal(), nullptr);
  EXPECT_TRUE(no_row(event_binding(db_, captured, kChromiumVisualProvider, "a.example", body).error()));
}

TEST_F(VisualProvenanceTest, ReadsVerifiedRowsAndRejectsTamperedOnes) {
  const int64_t id = add_event(db_, "screen_ocr", "firefox.exe", "body");
  add_visual_provenance(db_, id, "mozilla.org", kFirefoxVisualProvider, "body");
  auto read = read_event(db_, id);
  ASSERT_TRUE(read) << read.error().to_string();
  ASSERT_TRUE(read->has_value());
  EXPECT_EQ((*read)->provider, kFirefoxVisualProvider);

  run(db_, "UPDATE visual_event_browser_provenance SET host = 'other.org' WHERE event_id = ?1", id);
  EXPECT_NE(read_event(db_, id).error().refusal(), nullptr);

  auto none = read_event(db_, add_event(db_, "screen_ocr", "chrome.exe", "body"));
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
}

TEST_F(VisualProvenanceTest, AMalformedColumnFailsTheReadAsAColumnTypeError) {
  struct Case {
    const char* malformation;
    bool column_type_error;  // else a refusal
  };
  const Case cases[] = {
      {"host = ''", true},
      {"body_sha256 = substr(body_sha256, 2)", true},
      {"attribution_sha256 = attribution_sha256 || '0'", true},
      {"source_provider = 'windows-uia-firefox-document-v1'", true},
      {"host = 'Example.com'", false},
      {"body_sha256 = upper(body_sha256)", false},
  };
  // Only a row written around the table's checks can take these shapes.
  run(db_, "PRAGMA ignore_check_constraints = ON");
  for (const auto& c : cases) {
    const int64_t id = add_event(db_, "screen_ocr", "chrome.exe", "body");
    add_visual_provenance(db_, id, "example.com", kChromiumVisualProvider, "body");
    run(db_, std::string("UPDATE visual_event_browser_provenance SET ") + c.malformation + " WHERE event_id = ?1", id);

    auto outcome = read_event(db_, id);

    ASSERT_FALSE(outcome) << c.malformation;
    if (c.column_type_error) {
      ASSERT_NE(outcome.error().sqlite(), nullptr) << c.malformation;
      EXPECT_EQ(outcome.error().sqlite()->kind(), sqlite::SqliteErrorKind::InvalidColumnType) << c.malformation;
    } else {
      EXPECT_NE(outcome.error().refusal(), nullptr) << c.malformation << ": " << outcome.error().to_string();
    }
  }
}

TEST_F(VisualProvenanceTest, RebindRefusesOutsideATransactionAndChangesNothing) {
  const int64_t id = add_event(db_, "screen_ocr", "chrome.exe", "body");
  add_visual_provenance(db_, id, "example.com", kChromiumVisualProvider, "body");
  auto provenance = read_event(db_, id);
  ASSERT_TRUE(provenance && provenance->has_value());
  run(db_, "UPDATE event_log SET display_id = 9 WHERE id = ?1", id);
  const std::string before = stored_attribution(db_, "visual_event_browser_provenance", id);

  auto outside = rebind_event(db_, id, **provenance);
  ASSERT_FALSE(outside);
  EXPECT_NE(outside.error().refusal(), nullptr);
  EXPECT_EQ(stored_attribution(db_, "visual_event_browser_provenance", id), before);

  run(db_, "BEGIN");
  ASSERT_TRUE(rebind_event(db_, id, **provenance));
  run(db_, "COMMIT");
  EXPECT_NE(stored_attribution(db_, "visual_event_browser_provenance", id), before);
  EXPECT_TRUE(read_event(db_, id));
}

}  // namespace
}  // namespace ombrix_memory::visual_browser_provenance
