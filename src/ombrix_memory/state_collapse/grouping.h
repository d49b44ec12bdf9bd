#pragma once

#include <cstdint>
#include <vector>

#include "ombrix_memory/state_collapse/rows.h"

namespace ombrix_memory::state_collapse {

// Whether `b` repeats `a` closely enough to be folded into one row with it:
// same kind, neither excluded nor both pinned, created at most 14 days apart,
// evidence sharing an app and a page (and the same explicit threads when both
// have any), no differing person, project or due time, and a text of `b` of
// at least 10 characters that is `similar` to `a`'s. Only `b`'s length is
// tested, so the order matters: the earlier row goes first.
bool compatible(const Row& a, const Row& b);

// The groups of repeats among `rows` (ascending by id): each row joins the
// first group, by founding order, that shares a page with the row's pages
// through the group's founder and whose every member it is compatible with,
// or founds a group of its own. Groups of one are dropped, and a group of two
// is kept only when its earlier text is `specific`. Each group lists its ids
// ascending; groups stand in the order of their lowest id.
std::vector<std::vector<int64_t>> group_rows(std::vector<Row> rows);

}  // namespace ombrix_memory::state_collapse
