#include "ombrix_memory/search_documents/source_ref.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace ombrix_memory::search_documents {
namespace {

struct ParseCase {
  std::string_view table;
  std::string_view id;
  std::string_view expected;  // "table/id" as stored, or the error's text
};

class SourceRefParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(SourceRefParse, ReadsTheStoredPairExactly) {
  const ParseCase& c = GetParam();
  const auto parsed = SourceRef::parse(c.table, c.id);
  const std::string got =
      parsed ? std::string(parsed->source_table()) + "/" + parsed->source_id() : parsed.error().to_string();
  EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SourceRefParse,
    ::testing::Values(ParseCase{"people", "12", "people/12"}, ParseCase{"people", "+12", "people/12"},
                      ParseCase{"people", "012", "people/12"}, ParseCase{"lessons", "-7", "lessons/-7"},
                      ParseCase{"threads", "0", "threads/0"},
                      ParseCase{"sessions", "9223372036854775807", "sessions/9223372036854775807"},
                      ParseCase{"sessions", "-9223372036854775808", "sessions/-9223372036854775808"},
                      // Journal and cursors never hold period summaries, but documents may.
                      ParseCase{"period_summaries", "3", "period_summaries/3"},
                      ParseCase{"briefs", "2026-03-01", "briefs/2026-03-01"}, ParseCase{"briefs", "", "briefs/"},
                      ParseCase{"people", " 12", "invalid document: source_id"},
                      ParseCase{"people", "12 ", "invalid document: source_id"},
                      ParseCase{"people", "", "invalid document: source_id"},
                      ParseCase{"people", "-", "invalid document: source_id"},
                      ParseCase{"people", "+-1", "invalid document: source_id"},
                      ParseCase{"people", "1e3", "invalid document: source_id"},
                      ParseCase{"people", "9223372036854775808", "invalid document: source_id"},
                      ParseCase{"people", "１２", "invalid document: source_id"},
                      ParseCase{"people ", "12", "invalid document: source_table"},
                      ParseCase{"People", "12", "invalid document: source_table"},
                      ParseCase{"event_log", "12", "invalid document: source_table"}));

TEST(SourceRefTest, EachSourceYieldsTheKindOfItsOwnTable) {
  const std::string_view pairs[][2] = {
      {"people", "person"},
      {"projects", "project"},
      {"commitments", "commitment"},
      {"open_loops", "open_loop"},
      {"threads", "thread_summary"},
      {"sessions", "session_summary"},
      {"meeting_recaps", "meeting_recap"},
      {"session_notes", "meeting_note"},
      {"briefs", "brief"},
      {"lessons", "lesson"},
      {"period_summaries", "period_summary"},
  };
  for (const auto& [table, kind] : pairs) {
    const auto source = SourceRef::parse(table, "1");
    ASSERT_TRUE(source) << table;
    EXPECT_EQ(source->kind().text(), kind);
    const auto parsed = SearchDocumentKind::parse(kind);
    ASSERT_TRUE(parsed) << kind;
    EXPECT_EQ(*parsed, source->kind());
  }
  EXPECT_EQ(SourceRef::state(state::StateTable::OpenLoops, 4), SourceRef::of(SourceRef::OpenLoop, 4));
  EXPECT_EQ(SourceRef::brief("2026-03-01").date(), "2026-03-01");
  for (std::string_view bad : {"Person", "person ", "", "thread"}) {
    const auto parsed = SearchDocumentKind::parse(bad);
    ASSERT_FALSE(parsed) << bad;
    EXPECT_EQ(parsed.error().to_string(), "invalid document: document_kind");
  }
}

}  // namespace
}  // namespace ombrix_memory::search_documents
