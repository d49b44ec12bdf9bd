#include "ombrix_memory/due.h"

#include <atomic>

namespace ombrix_memory::due {
namespace {

constexpr int64_t kDayMs = 86'400'000;

std::atomic<OffsetProvider> installed{nullptr};

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

}  // namespace

bool install_offset_provider(OffsetProvider provider) {
  OffsetProvider none = nullptr;
  return installed.compare_exchange_strong(none, provider, std::memory_order_acq_rel);
}

int32_t utc_offset_secs(int64_t unix_ms) {
  const OffsetProvider provider = installed.load(std::memory_order_acquire);
  return provider == nullptr ? 0 : provider(unix_ms);
}

int64_t days_from_civil(CivilDate date) {
  const int64_t y = static_cast<int64_t>(date.year) - (date.month <= 2 ? 1 : 0);
  const int64_t era = floor_div(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t month = date.month;
  const int64_t mp = month > 2 ? month - 3 : month + 9;
  const int64_t doy = (153 * mp + 2) / 5 + static_cast<int64_t>(date.day) - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146'097 + doe - 719'468;
}

CivilDate civil_from_days(int64_t days) {
  const int64_t z = days + 719'468;
  const int64_t era = floor_div(z, 146'097);
  const int64_t doe = z - era * 146'097;
  const int64_t yoe = (doe - doe / 1'460 + doe / 36'524 - doe / 146'096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return CivilDate{static_cast<int32_t>(year), static_cast<uint32_t>(month), static_cast<uint32_t>(day)};
}

CivilDate local_date(int64_t unix_ms) {
  const int64_t local_ms = unix_ms + static_cast<int64_t>(utc_offset_secs(unix_ms)) * 1000;
  return civil_from_days(floor_div(local_ms, kDayMs));
}

}  // namespace ombrix_memory::due
