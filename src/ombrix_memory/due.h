#pragma once

#include <cstdint>

// Local calendar days of event times need the local offset from UTC, which
// only the programs know how to read; they install it once per process.
namespace ombrix_memory::due {

// The local offset from UTC, in seconds, at an instant in unix milliseconds.
using OffsetProvider = int32_t (*)(int64_t unix_ms);

// Installs `provider` if none is installed yet; a later call changes nothing.
// Answers whether this call installed it.
bool install_offset_provider(OffsetProvider provider);

// The installed provider's offset at `unix_ms`, or 0 (UTC) while none is installed.
int32_t local_offset_secs(int64_t unix_ms);

}  // namespace ombrix_memory::due
