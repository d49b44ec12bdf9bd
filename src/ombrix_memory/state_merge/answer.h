#pragma once

#include <variant>

#include "ombrix_memory/state_edit/clean_text.h"

// Merging people (projects) the memory holds twice, and keeping apart those
// it must never merge.
namespace ombrix_memory::state_merge {

// A record the request names does not exist. Not a refusal: callers answer
// it in their own form ("not found").
struct NotFound {
  bool operator==(const NotFound&) const = default;
};

// An operation with nothing to report but that it happened.
struct Done {
  bool operator==(const Done&) const = default;
};

// What a merge, keep-separate or split answers when the database did not
// fail: its outcome, a refusal to pass to the user unchanged, or not-found.
// Refusals and not-found write nothing.
template <class Outcome>
using Answer = std::variant<Outcome, state_edit::Refusal, NotFound>;

}  // namespace ombrix_memory::state_merge
