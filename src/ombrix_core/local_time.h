#pragma once

#include <cstdint>

namespace ombrix_core::local_time {

// The operating system's offset of local time from UTC at an instant, in
// seconds; 0 when it cannot be read.
int32_t os_gmt_offset_secs(int64_t unix_ms);

// The wall clock in whole unix milliseconds; 0 before 1970.
int64_t wall_clock_ms();

}  // namespace ombrix_core::local_time
