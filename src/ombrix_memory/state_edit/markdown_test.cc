#include "ombrix_memory/state_edit/markdown.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ombrix_memory::state_edit {
namespace {

// 2024-03-09 12:00 UTC.
constexpr int64_t kNinthOfMarch = 1'709'985'600'000;

constexpr std::string_view kLegend =
    "# World model export\n"
    "\n"
    "Generated 2024-03-09 (UTC). Confidence runs 0.00\u20131.00; \"possibly\" marks a row below the fact band; "
    "\"edited\" marks a row you corrected. Sources are event ids in your memory.\n";

TEST(MarkdownTest, AnEmptyWorldHasFourEmptySections) {
  EXPECT_EQ(to_markdown(WorldModel{}, kNinthOfMarch), std::string(kLegend) +
                                                          "\n## People (0)\n\n_None._\n"
                                                          "\n## Projects (0)\n\n_None._\n"
                                                          "\n## Commitments (0)\n\n_None._\n"
                                                          "\n## Open loops (0)\n\n_None._\n");
}

TEST(MarkdownTest, TheLegendIsDatedWithTheUtcDayOfTheTime) {
  struct Case {
    int64_t now_ms;
    std::string date;
  };
  const std::vector<Case> cases = {
      {0, "1970-01-01"},
      {-1, "1969-12-31"},
      {-86'400'000, "1969-12-31"},
      {-86'400'001, "1969-12-30"},
      {951'782'400'000, "2000-02-29"},
      {kNinthOfMarch, "2024-03-09"},
      {253'402'300'799'999, "9999-12-31"},
  };
  for (const Case& c : cases) {
    const std::string document = to_markdown(WorldModel{}, c.now_ms);
    EXPECT_EQ(document.substr(document.find("Generated "), 21), "Generated " + c.date + " ") << c.now_ms;
  }
}

TEST(MarkdownTest, MdInlineKeepsStoredTextOnOneLineAndInert) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"plan_b **now**", "plan\\_b \\*\\*now\\*\\*"},
      {"first line\nsecond line", "first line second line"},
      {"  \t spaced \r\n\u3000out\u00A0  ", "spaced out"},
      {"#*<>[\\]_`|", "\\#\\*\\<\\>\\[\\\\\\]\\_\\`\\|"},
      {"- + ! ( ) . & ~ {} 1. \"'", "- + ! ( ) . & ~ {} 1. \"'"},
      {"Café 日本", "Café 日本"},
      {"", ""},
      {" \n\t ", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(md_inline(c.text), c.expected) << c.text;
  }
}

// The lines one row gives, in a section of its own.
std::string row_lines(const std::string& section, const ExportRow& row) {
  WorldModel model;
  if (section == "People") model.people = {row};
  if (section == "Commitments") model.commitments = {row};
  if (section == "Open loops") model.open_loops = {row};
  const std::string document = to_markdown(model, kNinthOfMarch);
  const size_t heading = document.find("## " + section + " (1)\n\n");
  const size_t start = heading + section.size() + 9;
  return document.substr(start, document.find("\n\n", start) - start + 1);
}

TEST(MarkdownTest, EachRowGivesItsAttributesDetailAndSources) {
  struct Case {
    std::string name;
    std::string section;
    ExportRow row;
    std::string lines;
  };
  const std::vector<Case> cases = {
      {"a pinned commitment with a due day and no evidence", "Commitments",
       ExportRow{.title = "Book the venue", .status = "open", .due_at = kNinthOfMarch, .confidence = 1.0,
                 .pinned = true},
       "- **Book the venue** \u2014 confidence 1.00, edited, status open, due 2024-03-09\n"
       "  - Sources: none\n"},
      {"possibly right after the confidence", "Commitments",
       ExportRow{.title = "Call Bo", .status = "overdue", .confidence = 0.6, .possibly = true, .provenance = {12, 40}},
       "- **Call Bo** \u2014 confidence 0.60, possibly, status overdue\n"
       "  - Sources: #12, #40\n"},
      {"a summary only for a described person", "People",
       ExportRow{.title = "Ann", .detail = "Design lead", .confidence = 0.85, .described = true, .provenance = {3}},
       "- **Ann** \u2014 confidence 0.85\n"
       "  - Summary: Design lead\n"
       "  - Sources: #3\n"},
      {"no summary for a person without a page", "People",
       ExportRow{.title = "Bo", .detail = "Design lead", .confidence = 0.333},
       "- **Bo** \u2014 confidence 0.33\n"
       "  - Sources: none\n"},
      {"a blank summary is no line", "People",
       ExportRow{.title = "Cy", .detail = " \n ", .confidence = 0.9, .described = true},
       "- **Cy** \u2014 confidence 0.90\n"
       "  - Sources: none\n"},
      {"an open loop always shows its kind", "Open loops",
       ExportRow{.title = "Reply to *Ann*", .detail = "reply_needed", .status = "open", .confidence = 0.7},
       "- **Reply to \\*Ann\\*** \u2014 confidence 0.70, status open\n"
       "  - Kind: reply\\_needed\n"
       "  - Sources: none\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(row_lines(c.section, c.row), c.lines) << c.name;
  }
}

}  // namespace
}  // namespace ombrix_memory::state_edit
