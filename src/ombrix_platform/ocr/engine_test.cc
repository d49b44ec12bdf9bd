#include "ombrix_platform/ocr/engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ombrix_platform/ocr/in_memory_engine.h"

namespace ombrix_platform::ocr {
namespace {

const std::vector<uint8_t> kPicture{0xFF, 0xD8, 0xFF, 0xD9};

TEST(OcrJpegBytes, JoinsTheLinesWithLineFeedsAndPassesTheRegionOn) {
  InMemoryOcrEngine engine;
  engine.answer_lines({{"Quarterly plan", 0, 0, 1, 0.1}, {"", 0, 0.1, 1, 0.1}, {"ship friday", 0, 0.2, 1, 0.1}});
  const Region region{0.25, 0.5, 0.5, 0.25};

  EXPECT_EQ(ocr_jpeg_bytes(engine, kPicture, region), "Quarterly plan\n\nship friday");
  EXPECT_EQ(engine.regions_asked(), std::vector<Region>{region});
}

TEST(OcrJpegBytes, NoLinesIsEmptyTextAndAFailureIsPassedOn) {
  InMemoryOcrEngine engine;
  EXPECT_EQ(ocr_jpeg_bytes(engine, kPicture, Region{}), "");

  engine.fail_with("not a JPEG");
  EXPECT_EQ(ocr_jpeg_bytes(engine, kPicture, Region{}).error(), "not a JPEG");
}

}  // namespace
}  // namespace ombrix_platform::ocr
