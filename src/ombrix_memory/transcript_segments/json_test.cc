#include "ombrix_memory/transcript_segments/json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace ombrix_memory::transcript_segments {
namespace {

TEST(TranscriptJson, EditableSegmentKeepsItsKeyOrderAndNulls) {
  const EditableSegment edited{.capture_origin = CaptureOrigin::Microphone,
                               .id = 7,
                               .ts = 1'000,
                               .speaker = "me",
                               .text = "fixed line",
                               .original_text = "fixd line",
                               .edited_at = 2'000,
                               .excluded = true};
  EXPECT_EQ(to_json(edited).dump(),
            R"({"capture_origin":"microphone","id":7,"ts":1000,"speaker":"me","text":"fixed line",)"
            R"("original_text":"fixd line","edited_at":2000,"excluded":true})");
  EXPECT_EQ(to_json(EditableSegment{.id = 1, .ts = 2, .text = "x"}).dump(),
            R"({"capture_origin":null,"id":1,"ts":2,"speaker":null,"text":"x","original_text":null,)"
            R"("edited_at":null,"excluded":false})");
  EXPECT_EQ(capture_origin_name(CaptureOrigin::System), "system");
}

TEST(TranscriptJson, ParsesEditsAndRefusesMissingRepeatedOrMistypedFields) {
  auto full = parse_transcript_edit(
      R"({"segment_id":3,"expected_ts":10,"expected_text":"old","text":"new","excluded":false,"extra":1})");
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->segment_id, 3);
  EXPECT_EQ(full->expected_ts, 10);
  EXPECT_EQ(full->expected_text, "old");
  EXPECT_EQ(full->text, "new");
  EXPECT_EQ(full->excluded, false);

  auto extremes = parse_transcript_edit(
      R"({"segment_id":9223372036854775807,"expected_ts":-9223372036854775808,"expected_text":""})");
  ASSERT_TRUE(extremes) << extremes.error();
  EXPECT_EQ(extremes->segment_id, INT64_MAX);
  EXPECT_EQ(extremes->expected_ts, INT64_MIN);

  auto minimal = parse_transcript_edit(R"({"segment_id":3,"expected_ts":10,"expected_text":"old","text":null})");
  ASSERT_TRUE(minimal) << minimal.error();
  EXPECT_FALSE(minimal->text);
  EXPECT_FALSE(minimal->excluded);

  const struct {
    std::string json;
    std::string error;
  } refused[] = {
      {R"({"expected_ts":10,"expected_text":"old"})", "missing field `segment_id`"},
      {R"({"segment_id":3,"expected_ts":10})", "missing field `expected_text`"},
      {R"({"segment_id":3,"expected_ts":10,"expected_text":null})", "invalid type for `expected_text`"},
      {R"({"segment_id":3,"segment_id":4,"expected_ts":10,"expected_text":"a"})", "duplicate field `segment_id`"},
      {R"({"segment_id":3,"expected_ts":10,"expected_text":"a","text":"b","text":"c"})", "duplicate field `text`"},
      {R"({"segment_id":"3","expected_ts":10,"expected_text":"a"})", "invalid type for `segment_id`"},
      {R"({"segment_id":3,"expected_ts":10,"expected_text":"a","excluded":1})", "invalid type for `excluded`"},
      {R"({"segment_id":9223372036854775808,"expected_ts":10,"expected_text":"a"})", "invalid value for `segment_id`"},
      {R"({"segment_id":3,"expected_ts":18446744073709551615,"expected_text":"a"})", "invalid value for `expected_ts`"},
      {R"({"segment_id":3,"expected_ts":1.5,"expected_text":"a"})", "invalid type for `expected_ts`"},
      {R"([1,2])", "expected a JSON object"},
      {R"({"segment_id":3,)", "expected a JSON object"},
  };
  for (const auto& c : refused) {
    auto parsed = parse_transcript_edit(c.json);
    ASSERT_FALSE(parsed) << c.json;
    EXPECT_EQ(parsed.error(), c.error) << c.json;
  }
}

}  // namespace
}  // namespace ombrix_memory::transcript_segments
