#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory::dream_cycles {

// Whether the run named by `run_owner` and `run_generation` still holds the
// cycle's lease at `now_ms` (unix ms): the cycle is unfinished ('running' or
// 'failed'), owner and generation match and the lease ends strictly after now.
// A missing cycle, a released lease or a lease taken over by another run all
// answer false; only a failing statement is an error. One statement, so it can
// run inside the caller's transaction and see the same snapshot as its writes.
std::expected<bool, sqlite::SqliteError> owns_live_run(sqlite::Connection& connection, std::string_view cycle_id,
                                                      std::string_view run_owner, int64_t run_generation,
                                                      int64_t now_ms);

}  // namespace ombrix_memory::dream_cycles
