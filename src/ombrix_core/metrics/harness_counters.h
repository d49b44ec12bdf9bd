#pragma once

#include <cstdint>
#include <optional>

namespace ombrix_core::metrics {

// The last tool loop of the context harness.
struct ToolLoopCounters {
  std::optional<uint32_t> median_ms;
  std::optional<uint32_t> slowest_ms;
  uint32_t uses = 0;
  uint32_t refusals = 0;
  uint32_t proposes = 0;
  uint32_t timeouts = 0;
};

// The last context assembly: its tokens before and after compression.
struct CompressionCounters {
  uint64_t pre_tokens = 0;
  uint64_t post_tokens = 0;
  uint64_t dropped = 0;  // 0 on the raw path
  bool enabled = false;  // true on the compressed path
};

// What the context harness of this process last measured; a part stays
// absent until something fills it, and the metrics report then says so.
struct HarnessCounters {
  std::optional<ToolLoopCounters> tool_loop;
  std::optional<CompressionCounters> compression;
};

}  // namespace ombrix_core::metrics
