#pragma once

#include <cstdint>

// The instants the filtering tests read questions at.
namespace ombrix_memory::search::filtering::test_instants {

inline constexpr int64_t D = 86'400'000;

// Local midnights in Tokyo (UTC+9) are 15:00 UTC of the day before; the
// calendar date must still come out as the local one.
inline constexpr int32_t kTokyoOffsetSecs = 9 * 3'600;
constexpr int64_t midnight(int64_t days_since_epoch) { return days_since_epoch * D - kTokyoOffsetSecs * 1'000; }

// Thursday 2026-12-17, 10:00 local.
inline constexpr int64_t T = midnight(20804);
inline constexpr int64_t Y = T - D;
inline constexpr int64_t kNow = T + 10 * 3'600'000;

}  // namespace ombrix_memory::search::filtering::test_instants
