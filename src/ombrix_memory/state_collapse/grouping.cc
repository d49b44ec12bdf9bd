#include "ombrix_memory/state_collapse/grouping.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "ombrix_memory/search/terms/normalize.h"
#include "ombrix_memory/state_collapse/text.h"

namespace ombrix_memory::state_collapse {
namespace {

using search::terms::char_count;

constexpr uint64_t kFortnightMs = 1'209'600'000;

bool within_a_fortnight(int64_t a, int64_t b) {
  // Unsigned, so rows at the ends of the time range cannot overflow the difference.
  const uint64_t apart = a >= b ? static_cast<uint64_t>(a) - static_cast<uint64_t>(b)
                                : static_cast<uint64_t>(b) - static_cast<uint64_t>(a);
  return apart <= kFortnightMs;
}

bool agree(const std::optional<int64_t>& a, const std::optional<int64_t>& b) { return !a || !b || *a == *b; }

bool share(const std::set<std::string>& a, const std::set<std::string>& b) {
  const auto& [fewer, more] = a.size() <= b.size() ? std::tie(a, b) : std::tie(b, a);
  return std::ranges::any_of(fewer, [&](const std::string& element) { return more.contains(element); });
}

// What the rules of `compatible` read of a row's own columns, apart from its
// kind: small, so the grouping keeps one for every row side by side and
// turns most candidates away without touching the rows themselves.
struct Columns {
  bool excluded = false;
  bool user_pinned = false;
  int64_t created_at = 0;
  std::optional<int64_t> counterparty_id;
  std::optional<int64_t> project_id;
  std::optional<int64_t> due_at;
};

Columns columns_of(const Row& row) {
  return {row.excluded, row.user_pinned, row.created_at, row.counterparty_id, row.project_id, row.due_at};
}

bool columns_agree(const Columns& a, const Columns& b) {
  return !a.excluded && !b.excluded && !(a.user_pinned && b.user_pinned) &&
         within_a_fortnight(a.created_at, b.created_at) && agree(a.counterparty_id, b.counterparty_id) &&
         agree(a.project_id, b.project_id) && agree(a.due_at, b.due_at);
}

bool evidence_agrees(const Row& a, const Row& b) {
  return share(a.apps, b.apps) && share(a.titles, b.titles) &&
         (a.threads.empty() || b.threads.empty() || a.threads == b.threads);
}

// Rows are compared only with groups that can take them. A group is filed
// under its founder's buckets: (kind, page, one text key) for each of the
// founder's pages and text keys, and a row looks only in its own buckets.
// Two rows that pass `compatible` share a kind and a page, and their texts
// share a key:
// - equal texts share the whole text;
// - a prefix of at least 30 characters shares its first 30 bytes with the
//   text it starts;
// - two sets of words with nine in ten of their union in common share one of
//   their rarest words: with the words of every text ordered by how few texts
//   hold them, the first n - ceil(9n/10) + 1 of each text's n words are
//   enough (the first shared word in that order stands within both prefixes).
// A group outside a row's buckets fails the test with its founder, so the
// row joins the same group as when it is tried against every group that
// shares a page: only fewer hopeless candidates are tried.
class Grouping {
 public:
  explicit Grouping(std::vector<Row> rows) : rows_(std::move(rows)), shapes_(rows_.size()) {
    std::unordered_map<std::string_view, uint32_t> kinds;
    for (const Row& row : rows_) {
      probes_.push_back(
          {kinds.try_emplace(row.kind, static_cast<uint32_t>(kinds.size())).first->second, columns_of(row)});
    }
    intern_words();
    for (size_t at = 0; at < rows_.size(); ++at) file_buckets(at);
  }

  std::vector<std::vector<int64_t>> groups() {
    for (size_t at = 0; at < rows_.size(); ++at) place(at);
    std::vector<std::vector<int64_t>> kept;
    for (const std::vector<size_t>& group : groups_) {
      if (group.size() < 2 || (group.size() == 2 && !specific(rows_[group[0]].text))) continue;
      std::vector<int64_t>& ids = kept.emplace_back();
      for (size_t member : group) ids.push_back(rows_[member].id);
    }
    return kept;
  }

 private:
  struct Probe {
    uint32_t kind;  // numbered, the same number for the same text
    Columns columns;
  };

  struct Shape {
    bool takes_part = false;      // neither excluded nor without app evidence
    bool can_join = false;        // its text is long enough to join a group
    std::vector<uint32_t> words;  // its distinct words, ascending by number
    std::vector<std::string> buckets;
  };

  void intern_words() {
    std::unordered_map<std::string_view, uint32_t> numbers;
    for (size_t at = 0; at < rows_.size(); ++at) {
      Shape& shape = shapes_[at];
      shape.takes_part = !rows_[at].excluded && !rows_[at].apps.empty();
      if (!shape.takes_part) continue;
      shape.can_join = char_count(rows_[at].text) >= 10;
      for (std::string_view word : distinct_words(rows_[at].text)) {
        auto [number, added] = numbers.try_emplace(word, static_cast<uint32_t>(numbers.size()));
        if (added) texts_holding_.push_back(0);
        ++texts_holding_[number->second];
        shape.words.push_back(number->second);
      }
      std::ranges::sort(shape.words);
    }
  }

  void file_buckets(size_t at) {
    const Row& row = rows_[at];
    Shape& shape = shapes_[at];
    if (!shape.takes_part) return;
    std::vector<std::string> keys = {"=" + row.text};
    if (char_count(row.text) >= 30) keys.push_back("^" + row.text.substr(0, 30));
    const size_t n = shape.words.size();
    if (n >= 5) {
      std::vector<uint32_t> rarest = shape.words;
      std::ranges::sort(rarest, {}, [&](uint32_t word) { return std::pair(texts_holding_[word], word); });
      rarest.resize(n - (9 * n + 9) / 10 + 1);
      for (uint32_t word : rarest) keys.push_back(fmt::format("w{}", word));
    }
    for (const std::string& title : row.titles) {
      for (const std::string& key : keys) {
        shape.buckets.push_back(fmt::format("{}:{}{}:{}{}", row.kind.size(), row.kind, title.size(), title, key));
      }
    }
  }

  bool same_text(size_t a, size_t b) const {
    if (similar_by_prefix(rows_[a].text, rows_[b].text)) return true;
    const std::vector<uint32_t>& a_words = shapes_[a].words;
    const std::vector<uint32_t>& b_words = shapes_[b].words;
    size_t shared = 0;
    for (auto i = a_words.begin(), j = b_words.begin(); i != a_words.end() && j != b_words.end();) {
      if (*i < *j) {
        ++i;
      } else if (*j < *i) {
        ++j;
      } else {
        ++shared, ++i, ++j;
      }
    }
    return similar_by_words(a_words.size(), b_words.size(), shared);
  }

  bool accepts(const std::vector<size_t>& group, size_t at) const {
    const Probe& probe = probes_[at];
    return std::ranges::all_of(group, [&](size_t member) {
      return probes_[member].kind == probe.kind && columns_agree(probes_[member].columns, probe.columns) &&
             evidence_agrees(rows_[member], rows_[at]) && same_text(member, at);
    });
  }

  // The groups filed under the row's buckets, ascending, each once. Each
  // bucket lists its groups in founding order, so the lists merge.
  std::vector<size_t> candidates(const Shape& shape) const {
    std::vector<size_t> all;
    std::vector<size_t> merged;
    for (const std::string& bucket : shape.buckets) {
      const auto filed = buckets_.find(bucket);
      if (filed == buckets_.end()) continue;
      merged.clear();
      std::ranges::set_union(all, filed->second, std::back_inserter(merged));
      std::swap(all, merged);
    }
    return all;
  }

  void place(size_t at) {
    const Shape& shape = shapes_[at];
    if (!shape.takes_part) return;
    if (shape.can_join) {
      for (size_t candidate : candidates(shape)) {
        if (accepts(groups_[candidate], at)) {
          groups_[candidate].push_back(at);
          return;
        }
      }
    }
    for (const std::string& bucket : shape.buckets) buckets_[bucket].push_back(groups_.size());
    groups_.push_back({at});
  }

  std::vector<Row> rows_;
  std::vector<Probe> probes_;
  std::vector<Shape> shapes_;
  std::vector<uint32_t> texts_holding_;  // by word number: how many texts hold the word
  std::vector<std::vector<size_t>> groups_;
  std::unordered_map<std::string, std::vector<size_t>> buckets_;
};

}  // namespace

bool compatible(const Row& a, const Row& b) {
  return a.kind == b.kind && columns_agree(columns_of(a), columns_of(b)) && evidence_agrees(a, b) &&
         char_count(b.text) >= 10 && similar(a.text, b.text);
}

std::vector<std::vector<int64_t>> group_rows(std::vector<Row> rows) { return Grouping(std::move(rows)).groups(); }

}  // namespace ombrix_memory::state_collapse
