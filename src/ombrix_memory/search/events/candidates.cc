#include "ombrix_memory/search/events/candidates.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace ombrix_memory::search::events {
namespace {

constexpr size_t kMaxIntersection = 1'500;
constexpr size_t kMaxPartial = 300;

// The list the intersection walks: the shortest complete one, or the shortest
// of all when every list was capped; the first on a tie.
size_t anchor_of(std::span<const Postings> lists, const std::vector<size_t>& considered) {
  const auto shortest = [&](bool complete_only) -> std::optional<size_t> {
    std::optional<size_t> best;
    for (const size_t i : considered) {
      if (complete_only && !lists[i].complete) continue;
      if (!best || lists[i].ids.size() < lists[*best].ids.size()) best = i;
    }
    return best;
  };
  if (const auto complete = shortest(true)) return *complete;
  return *shortest(false);
}

}  // namespace

std::vector<int64_t> candidate_ids(std::span<const Postings> lists, std::span<const std::unordered_set<int64_t>> sets,
                                   std::span<const double> idf) {
  std::vector<size_t> considered;
  for (size_t i = 0; i < lists.size(); ++i) {
    if (!lists[i].ids.empty()) considered.push_back(i);
  }
  if (considered.empty()) return {};

  const size_t anchor = anchor_of(lists, considered);
  const bool anchor_complete = lists[anchor].complete;
  std::vector<int64_t> accepted;
  std::unordered_set<int64_t> accepted_set;
  for (const int64_t id : lists[anchor].ids) {
    const bool in_every_list = std::ranges::all_of(considered, [&](size_t other) {
      return other == anchor || sets[other].contains(id) || (anchor_complete && !lists[other].complete);
    });
    if (!in_every_list) continue;
    accepted.push_back(id);
    accepted_set.insert(id);
    if (accepted.size() == kMaxIntersection) break;
  }
  if (considered.size() == 1) return accepted;

  // Events that matched only some concepts, ranked by the weight they did match.
  std::unordered_map<int64_t, double> partial;
  for (const size_t i : considered) {
    const double weight = i < idf.size() ? idf[i] : 1.0;
    for (const int64_t id : lists[i].ids) {
      if (!accepted_set.contains(id)) partial[id] += weight;
    }
  }
  std::vector<std::pair<int64_t, double>> ranked(partial.begin(), partial.end());
  const size_t kept = std::min(kMaxPartial, ranked.size());
  std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(kept), ranked.end(),
                    [](const auto& a, const auto& b) {
                      if (const auto order = std::strong_order(a.second, b.second); order != 0) return order > 0;
                      return a.first > b.first;
                    });
  for (size_t i = 0; i < kept; ++i) accepted.push_back(ranked[i].first);
  return accepted;
}

}  // namespace ombrix_memory::search::events
