#include "ombrix_memory/search/filtering/evidence_source.h"

#include <gtest/gtest.h>

namespace ombrix_memory::search::filtering {
namespace {

TEST(EvidenceSourceLabel, ExactLookup) {
  EXPECT_EQ(evidence_source_label("gmail"), "mail");
  EXPECT_EQ(evidence_source_label("screen_ocr"), "screen text");
  EXPECT_EQ(evidence_source_label("Gmail"), "Gmail");
  EXPECT_EQ(evidence_source_label(""), "");
}

}  // namespace
}  // namespace ombrix_memory::search::filtering
