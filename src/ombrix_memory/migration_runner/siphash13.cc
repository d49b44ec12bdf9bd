#include "ombrix_memory/migration_runner/siphash13.h"

#include <bit>

namespace ombrix_memory::migration_runner {
namespace {

uint64_t load_little_endian(const uint8_t* bytes) {
  uint64_t word = 0;
  for (int i = 7; i >= 0; --i) word = (word << 8) | bytes[i];
  return word;
}

void sip_round(std::array<uint64_t, 4>& v) {
  v[0] += v[1];
  v[1] = std::rotl(v[1], 13);
  v[1] ^= v[0];
  v[0] = std::rotl(v[0], 32);
  v[2] += v[3];
  v[3] = std::rotl(v[3], 16);
  v[3] ^= v[2];
  v[0] += v[3];
  v[3] = std::rotl(v[3], 21);
  v[3] ^= v[0];
  v[2] += v[1];
  v[1] = std::rotl(v[1], 17);
  v[1] ^= v[2];
  v[2] = std::rotl(v[2], 32);
}

}  // namespace

template <int CompressionRounds, int FinalizationRounds>
SipHash<CompressionRounds, FinalizationRounds>::SipHash(const Key& key) {
  const uint64_t k0 = load_little_endian(key.data());
  const uint64_t k1 = load_little_endian(key.data() + 8);
  state_ = {k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
            k1 ^ 0x7465646279746573ULL};
}

template <int CompressionRounds, int FinalizationRounds>
void SipHash<CompressionRounds, FinalizationRounds>::compress(uint64_t word) {
  state_[3] ^= word;
  for (int i = 0; i < CompressionRounds; ++i) sip_round(state_);
  state_[0] ^= word;
}

template <int CompressionRounds, int FinalizationRounds>
void SipHash<CompressionRounds, FinalizationRounds>::write(std::span<const uint8_t> bytes) {
  total_length_ += bytes.size();
  size_t next = 0;
  while (tail_length_ != 0 && next < bytes.size()) {
    tail_ |= static_cast<uint64_t>(bytes[next++]) << (8 * tail_length_);
    if (++tail_length_ == 8) {
      compress(tail_);
      tail_ = 0;
      tail_length_ = 0;
    }
  }
  for (; bytes.size() - next >= 8; next += 8) compress(load_little_endian(bytes.data() + next));
  for (; next < bytes.size(); ++next) tail_ |= static_cast<uint64_t>(bytes[next]) << (8 * tail_length_++);
}

template <int CompressionRounds, int FinalizationRounds>
uint64_t SipHash<CompressionRounds, FinalizationRounds>::finish() const {
  SipHash copy = *this;
  // The last word carries the remaining bytes and, in its top byte, the input length mod 256.
  copy.compress(copy.tail_ | (copy.total_length_ << 56));
  copy.state_[2] ^= 0xff;
  for (int i = 0; i < FinalizationRounds; ++i) sip_round(copy.state_);
  return copy.state_[0] ^ copy.state_[1] ^ copy.state_[2] ^ copy.state_[3];
}

template class SipHash<1, 3>;
template class SipHash<2, 4>;

}  // namespace ombrix_memory::migration_runner
