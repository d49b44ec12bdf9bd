#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <expected>
#include <vector>

#include "ombrix_memory/migration_runner/error.h"
#include "ombrix_memory/migration_runner/migration.h"
#include "ombrix_memory/migration_runner/runner.h"

namespace ombrix_memory::embedded::migrations {

// The order the embedded migrations are listed in. It is not the version order,
// and migrate_and_check's passes follow it: on an empty database it applies
// 1-105 in one transaction, then 106-119, 120-133 and 134-136. Changing it
// changes which migrations share a transaction. Every migration file's version
// must appear here exactly once.
inline constexpr std::array<int32_t, 136> kOrder = {
    105, 44,  119, 10,  88, 28,  13,  59,  62,  2,   110, 133, 128, 51,  38,  49,  34,  75,  37, 50,  84,  85, 120,
    69,  5,   104, 116, 30, 54,  43,  1,   98,  114, 22,  36,  83,  24,  100, 3,   86,  12,  9,  136, 7,   60, 82,
    26,  71,  72,  113, 99, 127, 8,   97,  95,  35,  20,  33,  109, 111, 46,  79,  61,  129, 18, 91,  45,  67, 103,
    17,  90,  78,  131, 66, 96,  132, 124, 118, 16,  80,  58,  55,  123, 108, 130, 134, 6,   41, 52,  89,  21, 92,
    63,  106, 19,  65,  40, 126, 81,  42,  121, 32,  47,  115, 56,  27,  117, 15,  29,  76,  31, 48,  73,  39, 74,
    135, 68,  77,  102, 57, 25,  93,  107, 125, 122, 14,  64,  87,  4,   112, 94,  23,  70,  11, 53,  101,
};

// The schema version the embedded migrations bring a memory to.
inline constexpr uint32_t kLatestVersion = static_cast<uint32_t>(std::ranges::max(kOrder));

// The embedded migration files as migrations, in kOrder. A version of kOrder
// without a file is skipped. Fails only if a file's name is one the runner
// rejects, which the build's own name check rules out.
std::expected<std::vector<migration_runner::Migration>, migration_runner::RunnerError> list();

// A runner over list() recording into schema_migration_history, with target
// "latest", a transaction per statement and both history checks on.
std::expected<migration_runner::Runner, migration_runner::RunnerError> runner();

}  // namespace ombrix_memory::embedded::migrations
