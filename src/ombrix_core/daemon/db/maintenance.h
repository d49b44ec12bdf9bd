#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

namespace ombrix_core::daemon::db {
class Db;
}

// The handle's side of local maintenance.
namespace ombrix_core::daemon::db::maintenance {

struct ReviewDrain {
  std::atomic<int64_t> finished_at_ms{std::numeric_limits<int64_t>::min()};
};

// When the dream cycle's hourly review last finished (unix ms); the lowest
// value until the first one of this process does.
std::atomic<int64_t>& review_drain_ms(const Db& db);

}  // namespace ombrix_core::daemon::db::maintenance
