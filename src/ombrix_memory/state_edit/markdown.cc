#include "ombrix_memory/state_edit/markdown.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <array>
#include <vector>

#include "ombrix_memory/due.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::state_edit {
namespace {

constexpr int64_t kDayMs = 86'400'000;
constexpr std::string_view kMarkdownSignificant = "#*<>[\\]_`|";

// The UTC calendar day of a unix-ms time, as 2024-03-09; times before 1970
// fall on the day before, not on the day nearer zero.
std::string utc_date(int64_t unix_ms) {
  const int64_t days = unix_ms / kDayMs - (unix_ms % kDayMs < 0 ? 1 : 0);
  const due::CivilDate date = due::civil_from_days(days);
  return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
}

struct Section {
  std::string_view heading;
  const std::vector<ExportRow>& rows;
  std::string_view detail_label;
  bool always_detailed;  // the detail is worth a line whether or not the row is described
};

void append_row(std::string& out, const ExportRow& row, const Section& section) {
  std::vector<std::string> attributes = {fmt::format("confidence {:.2f}", row.confidence)};
  if (row.possibly) attributes.emplace_back("possibly");
  if (row.pinned) attributes.emplace_back("edited");
  if (row.status) attributes.push_back("status " + md_inline(*row.status));
  if (row.due_at) attributes.push_back("due " + utc_date(*row.due_at));
  out += fmt::format("- **{}** \u2014 {}\n", md_inline(row.title), fmt::join(attributes, ", "));

  if (row.detail && (section.always_detailed || row.described)) {
    const std::string detail = md_inline(*row.detail);
    if (!detail.empty()) out += fmt::format("  - {}: {}\n", section.detail_label, detail);
  }

  std::vector<std::string> sources;
  for (int64_t event : row.provenance) sources.push_back(fmt::format("#{}", event));
  out += fmt::format("  - Sources: {}\n", sources.empty() ? "none" : fmt::format("{}", fmt::join(sources, ", ")));
}

}  // namespace

std::string md_inline(std::string_view text) {
  const std::string collapsed = ombrix_redact::unicode::collapse_white_space(text);
  std::string escaped;
  escaped.reserve(collapsed.size());
  for (char c : collapsed) {
    // Every character escaped is ASCII, so no byte of a multi-byte character can match.
    if (kMarkdownSignificant.find(c) != std::string_view::npos) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string to_markdown(const WorldModel& model, int64_t now_ms) {
  const std::array<Section, 4> sections = {
      Section{"People", model.people, "Summary", false},
      Section{"Projects", model.projects, "Summary", false},
      Section{"Commitments", model.commitments, "Summary", true},
      Section{"Open loops", model.open_loops, "Kind", true},
  };
  std::string out = fmt::format(
      "# World model export\n"
      "\n"
      "Generated {} (UTC). Confidence runs 0.00\u20131.00; \"possibly\" marks a row below the fact band; "
      "\"edited\" marks a row you corrected. Sources are event ids in your memory.\n",
      utc_date(now_ms));
  for (const Section& section : sections) {
    out += fmt::format("\n## {} ({})\n\n", section.heading, section.rows.size());
    if (section.rows.empty()) out += "_None._\n";
    for (const ExportRow& row : section.rows) append_row(out, row, section);
  }
  return out;
}

}  // namespace ombrix_memory::state_edit
