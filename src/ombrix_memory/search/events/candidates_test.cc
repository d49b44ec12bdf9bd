#include "ombrix_memory/search/events/candidates.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ombrix_memory::search::events {
namespace {

Postings list(std::vector<int64_t> ids, bool complete = true) {
  const uint64_t count = ids.size();
  return {.ids = std::move(ids), .raw_count = count, .complete = complete};
}

// Ids from `high` down to `low`.
std::vector<int64_t> descending(int64_t high, int64_t low) {
  std::vector<int64_t> ids;
  for (int64_t id = high; id >= low; --id) ids.push_back(id);
  return ids;
}

TEST(CandidateIds, NothingToIntersectGivesNoCandidates) {
  EXPECT_TRUE(candidate_ids({}, {}).empty());
  const std::vector<Postings> empty = {list({}), list({})};
  EXPECT_TRUE(candidate_ids(empty, {}).empty());
}

TEST(CandidateIds, OneListIsTakenAsItIs) {
  const std::vector<Postings> one = {list({}), list({9, 5, 2})};
  EXPECT_EQ(candidate_ids(one, {}), (std::vector<int64_t>{9, 5, 2}));
}

// The intersection comes first, in the anchor's (descending) order; then
// the events that matched some concepts, the heavier matches first and,
// among equal weights, the newer event first.
TEST(CandidateIds, IntersectionThenPartialMatchesByWeight) {
  const std::vector<Postings> lists = {list({10, 8, 7, 4, 3}), list({9, 8, 4, 1}), list({8, 6, 4, 1})};
  const std::vector<double> idf = {0.5, 2.0, 1.0};
  // 8 and 4 are in all three; 1 matched 2.0 + 1.0; 9 matched 2.0; 6 matched
  // 1.0; 10, 7 and 3 matched 0.5.
  EXPECT_EQ(candidate_ids(lists, idf), (std::vector<int64_t>{8, 4, 1, 9, 6, 10, 7, 3}));
}

TEST(CandidateIds, AListWithoutAWeightCountsOne) {
  const std::vector<Postings> lists = {list({5, 3}), list({4, 3})};
  EXPECT_EQ(candidate_ids(lists, std::vector<double>{0.5}), (std::vector<int64_t>{3, 4, 5}));
}

// A capped list may have lost any id, so it cannot rule one out of a
// complete anchor; with every list capped, the shortest must be met by all.
TEST(CandidateIds, CappedListsRestrictOnlyOneAnother) {
  const std::vector<Postings> complete_anchor = {list({9, 7, 5}, false), list({7, 6}), list({8, 6, 2})};
  // Anchor {7, 6}: 6 is in the complete {8, 6, 2}; 7 is not, so only 6 passes,
  // whatever the capped list says.
  EXPECT_EQ(candidate_ids(complete_anchor, {}).front(), 6);
  const std::vector<Postings> only_capped = {list({9, 7, 5, 3}, false), list({7, 5, 1}, false)};
  const std::vector<int64_t> found = candidate_ids(only_capped, {});
  EXPECT_EQ(std::vector<int64_t>(found.begin(), found.begin() + 2), (std::vector<int64_t>{7, 5}));
}

TEST(CandidateIds, TheFirstOfTheShortestListsAnchors) {
  // Both complete lists hold two ids; the first walks, so its order leads.
  const std::vector<Postings> lists = {list({9, 8, 7, 6, 5}), list({8, 6}), list({8, 5})};
  EXPECT_EQ(candidate_ids(lists, {}).front(), 8);
  EXPECT_EQ(candidate_ids(lists, {}).size(), 5u);
}

TEST(CandidateIds, KeepsAtMost1500MatchesAnd300PartialOnes) {
  const std::vector<Postings> lists = {list(descending(4'000, 1)), list(descending(6'000, 2'001))};
  const std::vector<int64_t> found = candidate_ids(lists, std::vector<double>{1.0, 2.0});
  ASSERT_EQ(found.size(), 1'800u);
  EXPECT_EQ(found.front(), 4'000);
  EXPECT_EQ(found[1'499], 2'501);
  // Matches past the first 1,500 weigh as much as both lists, more than the
  // partial ones, and fill the 300 places, newest first.
  EXPECT_EQ(found[1'500], 2'500);
  EXPECT_EQ(found.back(), 2'201);
}

}  // namespace
}  // namespace ombrix_memory::search::events
