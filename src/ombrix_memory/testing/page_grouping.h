#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ombrix_memory/state_collapse/grouping.h"
#include "ombrix_memory/state_collapse/rows.h"
#include "ombrix_memory/state_collapse/text.h"

namespace ombrix_memory::testing {

// The grouping of repeats as first described, for comparison with
// `state_collapse::group_rows`: a row is tried against every group that its
// founder filed under one of the row's (kind, page) pairs, so on a busy page
// it meets nearly every group.
inline std::vector<std::vector<int64_t>> grouped_by_page_only(const std::vector<state_collapse::Row>& rows) {
  std::vector<std::vector<size_t>> groups;
  std::map<std::pair<std::string, std::string>, std::vector<size_t>> index;
  for (size_t at = 0; at < rows.size(); ++at) {
    const state_collapse::Row& row = rows[at];
    if (row.excluded || row.apps.empty()) continue;
    std::set<size_t> candidates;
    for (const std::string& title : row.titles) {
      for (size_t group : index[{row.kind, title}]) candidates.insert(group);
    }
    bool joined = false;
    for (size_t group : candidates) {
      bool all = true;
      for (size_t member : groups[group]) all = all && state_collapse::compatible(rows[member], row);
      if (all) {
        groups[group].push_back(at);
        joined = true;
        break;
      }
    }
    if (joined) continue;
    for (const std::string& title : row.titles) index[{row.kind, title}].push_back(groups.size());
    groups.push_back({at});
  }
  std::vector<std::vector<int64_t>> kept;
  for (const std::vector<size_t>& group : groups) {
    if (group.size() < 2 || (group.size() == 2 && !state_collapse::specific(rows[group[0]].text))) continue;
    kept.emplace_back();
    for (size_t member : group) kept.back().push_back(rows[member].id);
  }
  return kept;
}

}  // namespace ombrix_memory::testing
