#pragma once

#include <expected>
#include <functional>

#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory::search {

// Called between the steps of a lexical search so a caller can cancel a long
// one; its error ends the search.
using Checkpoint = std::function<std::expected<void, sqlite::SqliteError>()>;

}  // namespace ombrix_memory::search
