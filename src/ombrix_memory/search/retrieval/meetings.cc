#include "ombrix_memory/search/retrieval/meetings.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "ombrix_base/try.h"
#include "ombrix_memory/search/federated/admitted_ids.h"
#include "ombrix_memory/search/terms/bm25.h"
#include "ombrix_memory/search/terms/concepts.h"
#include "ombrix_memory/search/terms/match_text.h"
#include "ombrix_memory/search/terms/normalize.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::search::retrieval {
namespace {

constexpr int kSqliteInterrupt = 9;
constexpr size_t kMaxTranscriptChars = 4000;
// Without corpus statistics every concept counts as found in one of two
// documents of an ordinary length.
constexpr double kDocumentCount = 2;
constexpr double kAverageLength = 200;

// Words that ask for meetings as such, not for what was said in one.
constexpr std::array<std::string_view, 14> kMeetingWords = {
    "mtg",     "call",    "sync",       "calls", "recap", "会議",      "打合",
    "meeting", "standup", "session", "meetings", "transcript", "打ち合わせ", "ミーティング"};

bool is_meeting_word(std::string_view text) {
  return std::ranges::find(kMeetingWords, text) != kMeetingWords.end();
}

bool meeting_only(const std::vector<terms::Concept>& concepts) {
  return std::ranges::all_of(concepts, [](const terms::Concept& concept_) {
    return is_meeting_word(terms::normalize(concept_.label)) || (concept_.word && is_meeting_word(*concept_.word));
  });
}

struct MeetingCandidate {
  int64_t started_at = 0;
  std::optional<std::string> title = {};
  std::optional<std::string> summary = {};
  std::optional<std::string> decisions = {};
  std::optional<std::string> next_actions = {};
  std::vector<std::string> segments = {};
  double score = 0;
};

constexpr std::string_view kRecapSql =
    "SELECT mr.session_id, s.started_at, s.title, mr.summary, mr.decisions, mr.next_actions\n"
    "         FROM meeting_recaps mr\n"
    "         JOIN sessions s ON s.id = mr.session_id\n"
    "         WHERE s.kind IN ('meeting', 'call') AND mr.evidence IS NOT NULL\n"
    "           AND (?1 IS NULL OR (s.started_at >= ?1 AND s.started_at < ?2))";

constexpr std::string_view kSegmentSql =
    "SELECT ts.session_id, s.started_at, s.title, ts.text FROM transcript_segments ts\n"
    "         JOIN sessions s ON s.id = ts.session_id\n"
    "         WHERE s.kind IN ('meeting', 'call') AND ts.excluded = 0 AND ts.origin != 'system_notice'\n"
    "           AND (?1 IS NULL OR (s.started_at >= ?1 AND s.started_at < ?2))";

bool shown(const std::optional<std::string>& field) { return field && !field->empty() && *field != "[]"; }

std::string hit_text(const MeetingCandidate& candidate) {
  std::vector<std::string> lines;
  if (candidate.title && !candidate.title->empty()) lines.push_back("Meeting: " + *candidate.title);
  if (candidate.summary && !candidate.summary->empty()) lines.push_back("Summary: " + *candidate.summary);
  if (shown(candidate.decisions)) lines.push_back("Decisions: " + *candidate.decisions);
  if (shown(candidate.next_actions)) lines.push_back("Next actions: " + *candidate.next_actions);
  if (!candidate.segments.empty()) {
    std::string joined;
    for (const std::string& segment : candidate.segments) {
      if (!joined.empty()) joined.push_back(' ');
      joined += segment;
    }
    if (terms::char_count(joined) <= kMaxTranscriptChars) {
      lines.push_back("Transcript: " + joined);
    } else {
      lines.push_back("Transcript (excerpt): " +
                      std::string(ombrix_redact::unicode::first_characters(joined, kMaxTranscriptChars)) + "…");
    }
  }
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text.push_back('\n');
    text += line;
  }
  return text;
}

}  // namespace

std::expected<void, sqlite::SqliteError> check_meeting_budget(const std::optional<MeetingBudget>& budget) {
  if (!budget) return {};
  const bool counted_out = budget->counter != nullptr && budget->counter->load() >= budget->max_count;
  if (counted_out || std::chrono::steady_clock::now() >= budget->deadline) {
    return std::unexpected(sqlite::SqliteError::failure(kSqliteInterrupt, ""));
  }
  return {};
}

std::expected<std::vector<MeetingSearchHit>, sqlite::SqliteError> search_meetings_in(
    sqlite::Connection& connection, std::string_view query, const std::optional<events::Window>& window,
    size_t limit, const std::optional<MeetingBudget>& budget, const std::optional<std::set<int64_t>>& admitted,
    const events::Checkpoint& check) {
  const std::string admission =
      admitted ? " AND s.id IN (" + federated::admitted_ids_sql(*admitted) + ")" : std::string();
  const auto checkpoint = [&]() -> std::expected<void, sqlite::SqliteError> {
    OMBRIX_TRY(check());
    return check_meeting_budget(budget);
  };
  OMBRIX_TRY(checkpoint());
  const std::vector<terms::Concept> concepts = terms::query_concepts(query);
  if (limit == 0 || concepts.empty() || (admitted && admitted->empty())) return std::vector<MeetingSearchHit>();
  const bool only_meetings = meeting_only(concepts);
  terms::Scorer scorer(query, concepts, {}, kDocumentCount, kAverageLength);
  const auto admits = [&](int64_t session_id) { return !admitted || admitted->contains(session_id); };
  const std::optional<int64_t> from = window ? std::optional(window->from_ms) : std::nullopt;
  const std::optional<int64_t> to = window ? std::optional(window->to_ms) : std::nullopt;

  std::unordered_map<int64_t, MeetingCandidate> candidates;
  auto recaps = OMBRIX_TRY(connection.prepare(std::string(kRecapSql) + " " + admission));
  OMBRIX_TRY(recaps.bind_all(from, to));
  while (OMBRIX_TRY(recaps.step())) {
    OMBRIX_TRY(checkpoint());
    const int64_t session_id = OMBRIX_TRY(recaps.column_int64(0));
    if (!admits(session_id)) continue;
    MeetingCandidate candidate{.started_at = OMBRIX_TRY(recaps.column_int64(1)),
                               .title = OMBRIX_TRY(recaps.column_optional_text(2)),
                               .summary = OMBRIX_TRY(recaps.column_text(3)),
                               .decisions = OMBRIX_TRY(recaps.column_text(4)),
                               .next_actions = OMBRIX_TRY(recaps.column_text(5))};
    if (only_meetings) {
      candidate.score = 1;
    } else {
      terms::MatchText text(candidate.title.value_or(""),
                            *candidate.summary + "\n" + *candidate.decisions + "\n" + *candidate.next_actions);
      candidate.score = scorer.score(text);
    }
    if (candidate.score > 0) candidates.insert_or_assign(session_id, std::move(candidate));
  }

  auto segments = OMBRIX_TRY(connection.prepare(std::string(kSegmentSql) + " " + admission));
  OMBRIX_TRY(segments.bind_all(from, to));
  while (OMBRIX_TRY(segments.step())) {
    OMBRIX_TRY(checkpoint());
    const int64_t session_id = OMBRIX_TRY(segments.column_int64(0));
    if (!admits(session_id)) continue;
    std::string text = OMBRIX_TRY(segments.column_text(3));
    terms::MatchText match("", text);
    const double score = scorer.score(match);
    if (score <= 0) continue;
    auto [entry, created] = candidates.try_emplace(session_id);
    if (created) {
      entry->second.started_at = OMBRIX_TRY(segments.column_int64(1));
      entry->second.title = OMBRIX_TRY(segments.column_optional_text(2));
    }
    entry->second.score += score / 2;
    entry->second.segments.push_back(std::move(text));
  }

  std::vector<MeetingSearchHit> hits;
  for (auto& [session_id, candidate] : candidates) {
    OMBRIX_TRY(checkpoint());
    std::string text = hit_text(candidate);
    if (text.empty()) continue;
    hits.push_back({std::move(text), std::move(candidate.title), session_id, candidate.started_at, candidate.score});
  }
  OMBRIX_TRY(checkpoint());
  std::ranges::sort(hits, [](const MeetingSearchHit& a, const MeetingSearchHit& b) {
    if (a.score > b.score) return true;
    if (b.score > a.score) return false;
    if (a.started_at != b.started_at) return a.started_at > b.started_at;
    return a.session_id < b.session_id;
  });
  if (hits.size() > limit) hits.resize(limit);
  OMBRIX_TRY(checkpoint());
  return hits;
}

std::expected<std::vector<MeetingSearchHit>, sqlite::SqliteError> search_meetings_admitted_in_range(
    sqlite::Connection& connection, std::string_view query, const std::optional<events::Window>& window,
    size_t limit, const std::set<int64_t>& admitted, const events::Checkpoint& check) {
  OMBRIX_TRY(check());
  auto hits = OMBRIX_TRY(search_meetings_in(connection, query, window, limit, std::nullopt, admitted, check));
  OMBRIX_TRY(check());
  return hits;
}

}  // namespace ombrix_memory::search::retrieval
