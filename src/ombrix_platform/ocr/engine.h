#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

// On-device text recognition of a stored screen picture. The real engine
// comes with screen capture; everything that reads frames depends only on
// this interface.
namespace ombrix_platform::ocr {

// A part of the picture in fractions of its width and height, measured from
// its left and top edges.
struct Region {
  double x = 0;
  double y = 0;
  double width = 1;
  double height = 1;

  bool operator==(const Region&) const = default;
};

// One recognised line with its box, in the same fractions as Region.
struct OcrLine {
  std::string text;
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;

  bool operator==(const OcrLine&) const = default;
};

class OcrEngine {
 public:
  virtual ~OcrEngine() = default;

  // The lines recognised in `region` of the JPEG picture, top to bottom; a
  // text saying why when the picture cannot be read or recognition fails.
  virtual std::expected<std::vector<OcrLine>, std::string> recognize_lines(std::span<const uint8_t> jpeg,
                                                                           const Region& region) = 0;
};

// The recognised lines' texts joined with "\n".
std::expected<std::string, std::string> ocr_jpeg_bytes(OcrEngine& engine, std::span<const uint8_t> jpeg,
                                                       const Region& region);

}  // namespace ombrix_platform::ocr
