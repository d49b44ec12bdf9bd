#include "ombrix_platform/ocr/in_memory_engine.h"

namespace ombrix_platform::ocr {

void InMemoryOcrEngine::answer_lines(std::vector<OcrLine> lines) {
  std::lock_guard lock(mutex_);
  lines_ = std::move(lines);
  failure_.reset();
}

void InMemoryOcrEngine::fail_with(std::string reason) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(reason);
}

std::vector<Region> InMemoryOcrEngine::regions_asked() const {
  std::lock_guard lock(mutex_);
  return regions_;
}

std::expected<std::vector<OcrLine>, std::string> InMemoryOcrEngine::recognize_lines(std::span<const uint8_t>,
                                                                                    const Region& region) {
  std::lock_guard lock(mutex_);
  regions_.push_back(region);
  if (failure_) return std::unexpected(*failure_);
  return lines_;
}

}  // namespace ombrix_platform::ocr
