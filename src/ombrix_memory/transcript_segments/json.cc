#include "ombrix_memory/transcript_segments/json.h"

#include <array>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "ombrix_base/try.h"
#include "ombrix_memory/json_fields.h"

namespace ombrix_memory::transcript_segments {
namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 5> kEditFields = {"segment_id", "expected_ts", "expected_text", "text",
                                                         "excluded"};

template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

std::string backticked(std::string_view field) { return "`" + std::string(field) + "`"; }

// The field's value when present and of type T, or the refusal text. An
// optional field may also be null; a required one may not.
template <class T>
std::expected<std::optional<T>, std::string> field(const json& object, std::string_view name, bool required) {
  const auto found = object.find(name);
  if (found == object.end() || (!required && found->is_null())) {
    if (required) return std::unexpected("missing field " + backticked(name));
    return std::optional<T>();
  }
  const bool fits = std::is_same_v<T, bool>          ? found->is_boolean()
                    : std::is_same_v<T, std::string> ? found->is_string()
                                                     : found->is_number_integer();
  if (!fits) return std::unexpected("invalid type for " + backticked(name));
  if constexpr (std::is_same_v<T, int64_t>) {
    // The parser keeps numbers above the signed range as unsigned; converting one would wrap it.
    if (found->is_number_unsigned() && found->get<uint64_t>() > uint64_t{INT64_MAX}) {
      return std::unexpected("invalid value for " + backticked(name));
    }
  }
  return std::optional<T>(found->get<T>());
}

}  // namespace

std::string_view capture_origin_name(CaptureOrigin origin) {
  return origin == CaptureOrigin::Microphone ? "microphone" : "system";
}

nlohmann::ordered_json to_json(const EditableSegment& segment) {
  nlohmann::ordered_json object;
  object["capture_origin"] = segment.capture_origin
                                 ? nlohmann::ordered_json(capture_origin_name(*segment.capture_origin))
                                 : nlohmann::ordered_json(nullptr);
  object["id"] = segment.id;
  object["ts"] = segment.ts;
  object["speaker"] = or_null(segment.speaker);
  object["text"] = segment.text;
  object["original_text"] = or_null(segment.original_text);
  object["edited_at"] = or_null(segment.edited_at);
  object["excluded"] = segment.excluded;
  return object;
}

std::expected<TranscriptEdit, std::string> parse_transcript_edit(std::string_view text) {
  const std::optional<FieldedJson> parsed = parse_fielded_json(text, kEditFields);
  if (!parsed || !parsed->value.is_object()) return std::unexpected("expected a JSON object");
  if (parsed->repeated_key) return std::unexpected("duplicate field " + backticked(*parsed->repeated_key));
  const json& object = parsed->value;
  return TranscriptEdit{.segment_id = *OMBRIX_TRY(field<int64_t>(object, "segment_id", true)),
                        .expected_ts = *OMBRIX_TRY(field<int64_t>(object, "expected_ts", true)),
                        .expected_text = *OMBRIX_TRY(field<std::string>(object, "expected_text", true)),
                        .text = OMBRIX_TRY(field<std::string>(object, "text", false)),
                        .excluded = OMBRIX_TRY(field<bool>(object, "excluded", false))};
}

}  // namespace ombrix_memory::transcript_segments
