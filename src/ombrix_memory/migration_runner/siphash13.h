#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ombrix_memory::migration_runner {

// SipHash with `CompressionRounds` rounds per 8-byte word and `FinalizationRounds`
// rounds at the end, keyed by 16 bytes. Input may arrive in any number of writes:
// the result depends only on the concatenated bytes. Only the instantiations
// declared below exist.
template <int CompressionRounds, int FinalizationRounds>
class SipHash {
 public:
  using Key = std::array<uint8_t, 16>;

  explicit SipHash(const Key& key);

  void write(std::span<const uint8_t> bytes);
  // The 64-bit hash of everything written so far; the state is left untouched,
  // so more writes may follow.
  uint64_t finish() const;

 private:
  void compress(uint64_t word);

  std::array<uint64_t, 4> state_;
  uint64_t tail_ = 0;       // bytes not yet compressed, little-endian
  size_t tail_length_ = 0;  // how many of them, 0 to 7
  uint64_t total_length_ = 0;
};

// The migration checksum's hash.
using SipHash13 = SipHash<1, 3>;
extern template class SipHash<1, 3>;
// Kept so the published SipHash-2-4 vectors can check the round code SipHash-1-3 shares.
extern template class SipHash<2, 4>;

}  // namespace ombrix_memory::migration_runner
