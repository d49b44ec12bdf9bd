#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace ombrix_core::memory_startup {

// The context-compression settings the start-up hands on with the memory.
struct CompressionSettings {
  bool enabled = false;
  uint64_t budget = 2000;  // tokens
  std::array<double, 4> fractions{0.2, 0.2, 0.35, 0.25};

  bool operator==(const CompressionSettings&) const = default;
};

// Compression switched on by OMBRIX_COMPRESSION ("1", or "on" in any case),
// with OMBRIX_COMPRESSION_BUDGET as the budget (an unsigned decimal number,
// "+" allowed; 2000 otherwise). Nothing when the variable asks for nothing:
// the consumers' own settings then stand.
std::optional<CompressionSettings> compression_from_env();

}  // namespace ombrix_core::memory_startup
