#include "ombrix_memory/hot/candidates.h"

#include <utility>

namespace ombrix_memory::hot {

std::optional<ReaderGuard> ReaderGuard::acquire(std::shared_ptr<std::atomic<bool>> flag) {
  bool expected = false;
  if (!flag->compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return std::nullopt;
  return ReaderGuard(std::move(flag));
}

ReaderGuard& ReaderGuard::operator=(ReaderGuard&& other) noexcept {
  if (this != &other) {
    release();
    flag_ = std::move(other.flag_);
  }
  return *this;
}

void ReaderGuard::release() {
  if (!flag_) return;
  flag_->store(false, std::memory_order_release);
  flag_.reset();
}

std::vector<HotPreviewCandidate> HotContextCandidates::into_candidates() && {
  per_source.clear();
  guard.release();
  return std::move(previews);
}

}  // namespace ombrix_memory::hot
