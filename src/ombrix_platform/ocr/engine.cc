#include "ombrix_platform/ocr/engine.h"

namespace ombrix_platform::ocr {

std::expected<std::string, std::string> ocr_jpeg_bytes(OcrEngine& engine, std::span<const uint8_t> jpeg,
                                                       const Region& region) {
  auto lines = engine.recognize_lines(jpeg, region);
  if (!lines) return std::unexpected(std::move(lines.error()));
  std::string text;
  for (size_t i = 0; i < lines->size(); ++i) {
    if (i > 0) text += '\n';
    text += (*lines)[i].text;
  }
  return text;
}

}  // namespace ombrix_platform::ocr
