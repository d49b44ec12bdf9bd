#include "ombrix_memory/state_merge/candidates.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "ombrix_base/try.h"
#include "ombrix_memory/entity_dedupe.h"
#include "ombrix_memory/entity_names.h"
#include "ombrix_memory/sqlite/row_columns.h"
#include "ombrix_memory/state_split/blocks.h"

namespace ombrix_memory::state_merge {
namespace {

using state::StateTable;

std::expected<std::vector<Row>, sqlite::SqliteError> load_rows(sqlite::Connection& connection, StateTable table) {
  // Rows classed as no person (no project) at all are never proposed.
  static constexpr std::string_view kPeople =
      "SELECT r.id, r.display_name, r.aliases, "
      "(r.user_pinned != 0 OR r.user_edited_at IS NOT NULL OR r.wording_edited != 0), "
      "r.updated_at, r.created_at, r.mention_count, "
      "(SELECT count(*) FROM state_provenance s WHERE s.state_table = 'people' AND s.state_id = r.id) "
      "FROM people r WHERE COALESCE(r.person_class, '') <> 'not_a_person' ORDER BY r.id";
  static constexpr std::string_view kProjects =
      "SELECT r.id, r.name, r.aliases, "
      "(r.user_pinned != 0 OR r.user_edited_at IS NOT NULL OR r.wording_edited != 0), "
      "r.updated_at, r.created_at, r.mention_count, "
      "(SELECT count(*) FROM state_provenance s WHERE s.state_table = 'projects' AND s.state_id = r.id) "
      "FROM projects r WHERE COALESCE(r.project_class, '') <> 'not_a_project' ORDER BY r.id";
  return connection.query_rows_cached(
      table == StateTable::People ? kPeople : kProjects, [](const sqlite::Statement& r) {
        sqlite::RowColumns columns(r);
        std::string name = columns.text(1);
        std::set<std::string> keys =
            entity_dedupe::spelling_keys(name, entity_names::parse_aliases(columns.optional_text(2)));
        Row row{.id = columns.integer(0),
                .name = std::move(name),
                .keys = std::move(keys),
                .is_protected = columns.integer(3) != 0,
                .updated_at = columns.integer(4),
                .created_at = columns.integer(5),
                .mention_count = columns.integer(6),
                .evidence_count = columns.integer(7)};
        return columns.checked(std::move(row));
      });
}

// The key words of every row, each once, for the prefix look-ups.
std::vector<std::vector<std::string_view>> words_of(std::span<const Row> rows) {
  std::vector<std::vector<std::string_view>> words(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    for (const std::string& key : rows[i].keys) {
      const std::vector<std::string_view> of_key = entity_names::related_words(key);
      words[i].insert(words[i].end(), of_key.begin(), of_key.end());
    }
    std::ranges::sort(words[i]);
    const auto repeats = std::ranges::unique(words[i]);
    words[i].erase(repeats.begin(), repeats.end());
  }
  return words;
}

// Finds, for one row, every row whose keys are related to its own, without
// looking at the others: rows sharing a key, rows with a word that starts
// with one of its words, and rows with a word that one of its words starts
// with. Each distinct key and word is held once with its rows (names repeat
// a lot: given names, family names), and the distinct words are sorted, so
// every look-up is a hash probe or a binary search.
class RelatedIndex {
 public:
  RelatedIndex(std::span<const Row> rows, std::span<const std::vector<std::string_view>> words) {
    std::unordered_map<std::string_view, Holders> by_word;
    for (uint32_t i = 0; i < rows.size(); ++i) {
      for (const std::string& key : rows[i].keys) keys_[key].add(i, rows[i].is_protected);
      for (std::string_view word : words[i]) by_word[word].add(i, rows[i].is_protected);
    }
    words_.assign(std::make_move_iterator(by_word.begin()), std::make_move_iterator(by_word.end()));
    std::ranges::sort(words_, {}, &Word::first);
  }

  // Calls `visit` with the index of every related row (only the unprotected
  // ones when `unprotected_only`), possibly more than once and possibly with
  // the row itself.
  template <class Visit>
  void for_each_related(const Row& row, std::span<const std::string_view> words, bool unprotected_only,
                        Visit&& visit) const {
    const auto visit_all = [&](const Holders& holders) {
      for (uint32_t other : unprotected_only ? holders.unprotected : holders.all) visit(other);
    };
    for (const std::string& key : row.keys) {
      if (const auto found = keys_.find(key); found != keys_.end()) visit_all(found->second);
    }
    for (std::string_view word : words) {
      for (auto it = std::ranges::lower_bound(words_, word, {}, &Word::first);
           it != words_.end() && it->first.starts_with(word); ++it) {
        visit_all(it->second);
      }
      // Every shorter start of the word; an indexed word is long enough by itself.
      for (size_t length = 1; length < word.size(); ++length) {
        const std::string_view start = word.substr(0, length);
        const auto it = std::ranges::lower_bound(words_, start, {}, &Word::first);
        if (it != words_.end() && it->first == start) visit_all(it->second);
      }
    }
  }

 private:
  struct Holders {
    std::vector<uint32_t> all;
    std::vector<uint32_t> unprotected;
    void add(uint32_t row, bool is_protected) {
      all.push_back(row);
      if (!is_protected) unprotected.push_back(row);
    }
  };
  using Word = std::pair<std::string_view, Holders>;

  std::unordered_map<std::string_view, Holders> keys_;
  std::vector<Word> words_;
};

Candidate candidate_of(StateTable table, const RankedCandidate& ranked) {
  const Row& left = *ranked.left;
  const Row& right = *ranked.right;
  return Candidate{.table = table,
                   .ids = {left.id, right.id},
                   .names = {left.name, right.name},
                   .mention_counts = {left.mention_count, right.mention_count},
                   .first_seen = {left.created_at, right.created_at},
                   .evidence_counts = {left.evidence_count, right.evidence_count}};
}

}  // namespace

bool ranks_before(const RankedCandidate& a, const RankedCandidate& b) {
  if (a.recency != b.recency) return a.recency > b.recency;
  if (a.left->id != b.left->id) return a.left->id < b.left->id;
  return a.right->id < b.right->id;
}

void to_json(nlohmann::ordered_json& json, const Candidate& candidate) {
  json = nlohmann::ordered_json{{"table", candidate.table.name()},
                                {"ids", candidate.ids},
                                {"names", candidate.names},
                                {"mention_counts", candidate.mention_counts},
                                {"first_seen", candidate.first_seen},
                                {"evidence_counts", candidate.evidence_counts}};
}

void retain_top_candidate(std::vector<RankedCandidate>& heap, const RankedCandidate& candidate) {
  if (heap.size() == kCandidateLimit) {
    if (!ranks_before(candidate, heap.front())) return;
    std::ranges::pop_heap(heap, ranks_before);
    heap.pop_back();
  }
  heap.push_back(candidate);
  std::ranges::push_heap(heap, ranks_before);
}

std::expected<std::vector<Candidate>, sqlite::SqliteError> candidates(sqlite::Connection& connection,
                                                                     state::StateTable table) {
  if (table != StateTable::People && table != StateTable::Projects) return std::vector<Candidate>();
  const std::vector<Row> rows = OMBRIX_TRY(load_rows(connection, table));
  const std::vector<std::vector<std::string_view>> words = words_of(rows);
  const RelatedIndex index(rows, words);

  // A pair's recency is its more recently updated row's: walking the rows
  // from the most recently updated down, and pairing each only with rows
  // after it, meets the pairs in falling recency. Once 20 are held, rows
  // updated earlier than the current ones can only form worse pairs.
  std::vector<uint32_t> order(rows.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::ranges::sort(order, [&](uint32_t a, uint32_t b) {
    if (rows[a].updated_at != rows[b].updated_at) return rows[a].updated_at > rows[b].updated_at;
    return rows[a].id < rows[b].id;
  });
  std::vector<uint32_t> position(rows.size());
  for (uint32_t rank = 0; rank < order.size(); ++rank) position[order[rank]] = rank;

  std::vector<RankedCandidate> heap;
  std::vector<uint32_t> seen_by(rows.size(), UINT32_MAX);
  std::optional<sqlite::SqliteError> failure;
  for (uint32_t rank = 0; rank < order.size() && !failure; ++rank) {
    const Row& row = rows[order[rank]];
    if (heap.size() == kCandidateLimit && rank > 0 && row.updated_at != rows[order[rank - 1]].updated_at) break;
    // Two protected rows are never a pair: a protected row looks only among the others.
    index.for_each_related(row, words[order[rank]], row.is_protected, [&](uint32_t other) {
      if (failure || position[other] <= rank || seen_by[other] == rank) return;
      seen_by[other] = rank;
      const Row& partner = rows[other];
      const bool lower = row.id < partner.id;
      const RankedCandidate offer{.left = lower ? &row : &partner,
                                  .right = lower ? &partner : &row,
                                  .recency = std::max(row.updated_at, partner.updated_at)};
      if (heap.size() == kCandidateLimit && !ranks_before(offer, heap.front())) return;
      auto blocked = state_split::is_merge_blocked(connection, table, row.id, partner.id);
      if (!blocked) {
        failure = std::move(blocked.error());
      } else if (!*blocked) {
        retain_top_candidate(heap, offer);
      }
    });
  }
  if (failure) return std::unexpected(std::move(*failure));

  std::ranges::sort(heap, ranks_before);
  std::vector<Candidate> out;
  for (const RankedCandidate& ranked : heap) out.push_back(candidate_of(table, ranked));
  return out;
}

}  // namespace ombrix_memory::state_merge
