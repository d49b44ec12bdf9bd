#pragma once

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ombrix_platform/ocr/engine.h"

namespace ombrix_platform::ocr {

// A scripted engine for tests and the headless programs: every picture reads
// as the lines it was given (or fails with the text it was given), and the
// regions it was asked for are kept for inspection. Safe to share between threads.
class InMemoryOcrEngine final : public OcrEngine {
 public:
  void answer_lines(std::vector<OcrLine> lines);
  void fail_with(std::string reason);
  // The regions of every call so far, in call order.
  std::vector<Region> regions_asked() const;

  std::expected<std::vector<OcrLine>, std::string> recognize_lines(std::span<const uint8_t> jpeg,
                                                                   const Region& region) override;

 private:
  mutable std::mutex mutex_;
  std::vector<OcrLine> lines_;
  std::optional<std::string> failure_;
  std::vector<Region> regions_;
};

}  // namespace ombrix_platform::ocr
