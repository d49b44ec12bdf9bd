#include "ombrix_memory/briefs/payload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrix_memory::briefs {
namespace {

// A payload with every required member; `extra` is spliced in before the end.
std::string payload_with(std::string_view commitments_due, std::string_view extra = "") {
  return R"({"date":"2026-03-01","today":[],"commitments_due":)" + std::string(commitments_due) +
         R"(,"open_loops":[],"what_happened":["a"],"suggested_actions":[])" + std::string(extra) + "}";
}

TEST(BriefPayloadTest, ReadsEveryMemberWithItsDefaults) {
  const std::optional<BriefPayload> payload = parse_payload(
      R"({"date":"2026-03-01","today":[{"start_ms":1000,"title":"Standup","updated":true}],)"
      R"("commitments_due":[{"text":"Send the deck","provenance_event_id":12,"evidence_kind":"source_quote",)"
      R"("possibly":false}],"open_loops":[{"text":"Reply to Ann","possibly":true,"evidence_kind":"edited_context"}],)"
      R"("what_happened":["Shipped v2"],"suggested_actions":[{"label":"Draft the reply","level":"L2"}],)"
      R"("charm_line":null,"unknown":{"kept":false}})");
  ASSERT_TRUE(payload);
  EXPECT_EQ(*payload, (BriefPayload{
                          .date = "2026-03-01",
                          .today = {{.start_ms = 1000, .title = "Standup", .all_day = false, .updated = true}},
                          .commitments_due = {{.text = "Send the deck",
                                               .provenance_event_id = 12,
                                               .evidence_kind = EvidenceKind::SourceQuote,
                                               .possibly = false}},
                          .open_loops = {{.text = "Reply to Ann",
                                          .provenance_event_id = std::nullopt,
                                          .evidence_kind = EvidenceKind::EditedContext,
                                          .possibly = true}},
                          .what_happened = {"Shipped v2"},
                          .meetings = {},
                          .suggested_actions = {{.label = "Draft the reply", .level = PermissionLevel::L2}},
                          .charm_line = std::nullopt,
                          .pattern_line = std::nullopt,
                      }));
}

TEST(BriefPayloadTest, AnyMemberMissingOrOfTheWrongTypeIsNoBrief) {
  struct Case {
    std::string name;
    std::string json;
    bool brief;
  };
  const std::vector<Case> cases = {
      {"all required members", payload_with("[]"), true},
      {"optional members given", payload_with("[]", R"(,"meetings":["m"],"charm_line":"c","pattern_line":"p")"), true},
      {"a line's optional members null",
       payload_with(R"([{"text":"t","provenance_event_id":null,"evidence_kind":null,"possibly":false}])"), true},
      {"the largest event id",
       payload_with(R"([{"text":"t","provenance_event_id":9223372036854775807,"possibly":false}])"), true},
      {"not JSON", "not a brief", false},
      {"empty", "", false},
      {"an empty object", "{}", false},
      {"an array", "[]", false},
      {"no suggested actions", R"({"date":"d","today":[],"commitments_due":[],"open_loops":[],"what_happened":[]})",
       false},
      {"a line without possibly", payload_with(R"([{"text":"t"}])"), false},
      {"a line without text", payload_with(R"([{"possibly":false}])"), false},
      {"an unknown evidence kind", payload_with(R"([{"text":"t","evidence_kind":"rumour","possibly":false}])"), false},
      {"an event id as text", payload_with(R"([{"text":"t","provenance_event_id":"12","possibly":false}])"), false},
      {"a fractional event id", payload_with(R"([{"text":"t","provenance_event_id":1.5,"possibly":false}])"), false},
      {"an event id past 64 bits",
       payload_with(R"([{"text":"t","provenance_event_id":9223372036854775808,"possibly":false}])"), false},
      {"meetings null", payload_with("[]", R"(,"meetings":null)"), false},
      {"a charm line that is a number", payload_with("[]", R"(,"charm_line":3)"), false},
      {"an unknown permission level",
       R"({"date":"d","today":[],"commitments_due":[],"open_loops":[],"what_happened":[],)"
       R"("suggested_actions":[{"label":"l","level":"L4"}]})",
       false},
      {"a calendar line without updated",
       R"({"date":"d","today":[{"start_ms":1,"title":"t"}],"commitments_due":[],"open_loops":[],)"
       R"("what_happened":[],"suggested_actions":[]})",
       false},
      {"a what-happened line that is not text",
       R"({"date":"d","today":[],"commitments_due":[],"open_loops":[],"what_happened":[1],"suggested_actions":[]})",
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_payload(c.json).has_value(), c.brief) << c.name;
}

}  // namespace
}  // namespace ombrix_memory::briefs
