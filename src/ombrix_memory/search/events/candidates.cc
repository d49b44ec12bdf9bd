#include "ombrix_memory/search/events/candidates.h"

#include <algorithm>
#include <compare>
#include <cstddef>
#include <optional>
#include <utility>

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

// Walks a descending list alongside descending ids: whether each id, asked
// for in descending order, is in the list.
class DescendingCursor {
 public:
  explicit DescendingCursor(std::span<const int64_t> ids) : ids_(ids) {}

  bool holds(int64_t id) {
    while (at_ < ids_.size() && ids_[at_] > id) ++at_;
    return at_ < ids_.size() && ids_[at_] == id;
  }

 private:
  std::span<const int64_t> ids_;
  size_t at_ = 0;
};

using Partial = std::pair<int64_t, double>;  // id, summed weight

// `sums` (descending ids) with the ids of `list` that are not `accepted`
// (both descending) added at `weight`. The lists are folded in in their order,
// so each id's weights are summed in list order, starting from 0.
std::vector<Partial> fold_in(const std::vector<Partial>& sums, std::span<const int64_t> list,
                             std::span<const int64_t> accepted, double weight) {
  std::vector<Partial> out;
  out.reserve(sums.size() + list.size());
  DescendingCursor taken(accepted);
  size_t a = 0;
  for (const int64_t id : list) {
    while (a < sums.size() && sums[a].first > id) out.push_back(sums[a++]);
    if (a < sums.size() && sums[a].first == id) {
      out.emplace_back(id, sums[a++].second + weight);
    } else if (!taken.holds(id)) {
      out.emplace_back(id, 0.0 + weight);
    }
  }
  out.insert(out.end(), sums.begin() + static_cast<std::ptrdiff_t>(a), sums.end());
  return out;
}

}  // namespace

std::vector<int64_t> candidate_ids(std::span<const Postings> lists, std::span<const double> idf) {
  std::vector<size_t> considered;
  for (size_t i = 0; i < lists.size(); ++i) {
    if (!lists[i].ids.empty()) considered.push_back(i);
  }
  if (considered.empty()) return {};

  const size_t anchor = anchor_of(lists, considered);
  const bool anchor_complete = lists[anchor].complete;
  // The lists are sorted, so membership is a walk down each beside the anchor.
  std::vector<std::pair<size_t, DescendingCursor>> others;
  for (const size_t other : considered) {
    if (other != anchor) others.emplace_back(other, DescendingCursor(lists[other].ids));
  }
  std::vector<int64_t> accepted;
  for (const int64_t id : lists[anchor].ids) {
    const bool in_every_list = std::ranges::all_of(others, [&](auto& other) {
      return other.second.holds(id) || (anchor_complete && !lists[other.first].complete);
    });
    if (!in_every_list) continue;
    accepted.push_back(id);
    if (accepted.size() == kMaxIntersection) break;
  }
  if (considered.size() == 1) return accepted;

  // Events that matched only some concepts, ranked by the weight they did match.
  // `accepted` descends, being a part of the anchor's list.
  std::vector<Partial> ranked;
  for (const size_t i : considered) {
    ranked = fold_in(ranked, lists[i].ids, accepted, i < idf.size() ? idf[i] : 1.0);
  }
  const size_t kept = std::min(kMaxPartial, ranked.size());
  std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(kept), ranked.end(),
                    [](const Partial& a, const Partial& b) {
                      if (const auto order = std::strong_order(a.second, b.second); order != 0) return order > 0;
                      return a.first > b.first;
                    });
  for (size_t i = 0; i < kept; ++i) accepted.push_back(ranked[i].first);
  return accepted;
}

}  // namespace ombrix_memory::search::events
