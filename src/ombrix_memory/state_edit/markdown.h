#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ombrix_memory/state_edit/world_model.h"

// The world model as one Markdown document the user can read, keep or share.
namespace ombrix_memory::state_edit {

// The document for `model` at `now_ms` (unix ms): a title, a legend dated with
// the UTC day of `now_ms`, then a section each for people, projects,
// commitments and open loops, with every row's confidence, its "possibly" and
// "edited" marks, status, due date, summary or kind, and evidence event ids.
// Person fields, last evidence times and evidence counts are not written.
std::string to_markdown(const WorldModel& model, int64_t now_ms);

// `text` on one line: every run of Unicode white space one blank, none at the
// ends, and a backslash before each of # * < > [ \ ] _ ` |, so stored text
// cannot open a heading, emphasis, a link, HTML or a table cell.
std::string md_inline(std::string_view text);

}  // namespace ombrix_memory::state_edit
