#include "ombrix_memory/search/query/plan.h"

#include <algorithm>
#include <array>
#include <span>

#include "ombrix_memory/search/filtering/time_window.h"
#include "ombrix_memory/search/query/fts.h"
#include "ombrix_memory/search/query/letter_case.h"
#include "ombrix_memory/search/query/words.h"
#include "ombrix_memory/search/terms/normalize.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::search::query {

namespace {

struct TopicCues {
  std::span<const std::string_view> phrases;
  QueryTopic topic;
  QuerySource source;
};

constexpr std::array<std::string_view, 3> kBriefCues = {"morning brief", "briefing", "brief"};
constexpr std::array<std::string_view, 3> kPersonCues = {"person", "people", "contact"};
constexpr std::array<std::string_view, 1> kProjectCues = {"project"};
constexpr std::array<std::string_view, 2> kThreadCues = {"thread", "conversation"};
constexpr std::array<std::string_view, 6> kMeetingCues = {"meeting", "session", "standup",
                                                          "recap",   "transcript", "note"};
constexpr std::array<std::string_view, 11> kPeriodCues = {"hour",    "day",       "week",      "month",
                                                          "quarter", "period",    "trend",     "this week",
                                                          "last week", "this month", "last month"};
constexpr std::array<std::string_view, 6> kCommitmentCues = {"commitment", "committed", "promised",
                                                             "open loop",  "owe",       "deadline"};

// First match wins, so the order settles questions with several cues: a
// project's meeting notes are about the project, a standup's promises are
// about the meeting.
constexpr std::array<TopicCues, 7> kTopicCues = {{
    {kBriefCues, QueryTopic::Brief, QuerySource::Briefs},
    {kPersonCues, QueryTopic::Person, QuerySource::Any},
    {kProjectCues, QueryTopic::Project, QuerySource::Any},
    {kThreadCues, QueryTopic::Thread, QuerySource::Any},
    {kMeetingCues, QueryTopic::Meeting, QuerySource::Meetings},
    {kPeriodCues, QueryTopic::Period, QuerySource::Periods},
    {kCommitmentCues, QueryTopic::Commitment, QuerySource::Commitments},
}};

void set_topic(MemoryQueryPlan& plan, std::string_view query) {
  const std::string words = normalize_words(query);
  for (const TopicCues& cues : kTopicCues) {
    if (contains_phrase(words, cues.phrases)) {
      plan.topic = cues.topic;
      plan.source = cues.source;
      return;
    }
  }
}

std::vector<std::string> names(std::string_view query, const std::vector<std::string>& terms) {
  std::vector<std::string> found;
  for (std::string_view piece : alphanumeric_pieces(query)) {
    if (!is_uppercase(ombrix_redact::unicode::decode_at(piece, 0).code_point)) continue;
    if (std::ranges::find(terms, terms::lowercase(piece)) != terms.end()) found.emplace_back(piece);
  }
  return found;
}

std::string join(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) {
    if (!out.empty()) out.push_back(' ');
    out += word;
  }
  return out;
}

}  // namespace

MemoryQueryPlan plan_memory_query(std::string_view query, int64_t now_ms, int64_t previous_day_start_ms,
                                  int64_t day_start_ms, int32_t utc_offset_secs) {
  MemoryQueryPlan plan;
  if (const auto window =
          filtering::query_time_window(query, now_ms, previous_day_start_ms, day_start_ms, utc_offset_secs)) {
    plan.since_ms = window->start_ms;
    plan.until_ms = window->end_ms;
  }
  for (const std::string& label : lexical_terms(query)) plan.terms.push_back(terms::lowercase(label));
  if (!plan.terms.empty()) plan.lexical_query = join(plan.terms);
  plan.names = names(query, plan.terms);
  plan.anchors = query_anchors(query);
  set_topic(plan, query);
  return plan;
}

}  // namespace ombrix_memory::search::query
