#include "ombrix_core/llm/retry.h"

#include <openssl/rand.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "ombrix_memory/migration_runner/siphash13.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_core::llm::retry {
namespace {

using ombrix_memory::migration_runner::SipHash13;

// The status a Provider text ends with ("openai HTTP 503"), when it is one.
std::optional<uint16_t> trailing_status(std::string_view text) {
  constexpr std::string_view kMarker = "HTTP ";
  if (const size_t at = text.rfind(kMarker); at != std::string_view::npos) text.remove_prefix(at + kMarker.size());
  text = ombrix_redact::unicode::trim_white_space(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  uint16_t status = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), status);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return status;
}

// Keys drawn once per thread; the first is advanced on every call.
struct ThreadKeys {
  uint64_t k0 = 0;
  uint64_t k1 = 0;
  ThreadKeys() {
    uint64_t keys[2] = {};
    if (RAND_bytes(reinterpret_cast<unsigned char*>(keys), sizeof keys) != 1) {
      keys[0] = reinterpret_cast<uintptr_t>(this);
      keys[1] = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    k0 = keys[0];
    k1 = keys[1];
  }
};

}  // namespace

bool is_retryable(const LlmError& error) {
  switch (error.kind()) {
    case LlmError::Kind::Transport:
    case LlmError::Kind::RateLimited: return true;
    case LlmError::Kind::Provider: {
      const std::optional<uint16_t> status = trailing_status(error.text());
      return status && *status >= 500;
    }
    default: return false;
  }
}

double jitter_unit() {
  static std::atomic<uint64_t> calls{0};
  thread_local ThreadKeys keys;
  SipHash13::Key key{};
  const uint64_t k0 = keys.k0++;
  std::memcpy(key.data(), &k0, 8);
  std::memcpy(key.data() + 8, &keys.k1, 8);
  SipHash13 hasher(key);
  const uint64_t counter = calls.fetch_add(1, std::memory_order_relaxed);
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const uint32_t nanos =
      since_epoch.count() < 0
          ? 0
          : static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count() %
                                  1'000'000'000);
  uint8_t bytes[12];
  std::memcpy(bytes, &counter, 8);
  std::memcpy(bytes + 8, &nanos, 4);
  hasher.write(bytes);
  return static_cast<double>(hasher.finish() >> 11) / static_cast<double>(uint64_t{1} << 53);
}

std::chrono::nanoseconds spread_retry_after(std::chrono::nanoseconds delay, double fraction) {
  if (!std::isfinite(fraction) || fraction < 0) fraction = 0;
  if (fraction > 1) fraction = 1;
  const double extra = std::round(static_cast<double>(delay.count()) * fraction);
  const auto max = std::chrono::nanoseconds::max();
  if (extra >= static_cast<double>(max.count() - delay.count())) return max;
  return delay + std::chrono::nanoseconds(static_cast<int64_t>(extra));
}

}  // namespace ombrix_core::llm::retry
