#include "ombrix_memory/briefs/payload.h"

#include <array>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <utility>

#include "ombrix_memory/json_fields.h"

namespace ombrix_memory::briefs {
namespace {

using nlohmann::json;

std::optional<std::string> as_string(const json& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

std::optional<bool> as_bool(const json& value) {
  if (!value.is_boolean()) return std::nullopt;
  return value.get<bool>();
}

// The enumerator whose name is the value's text.
template <class Enum, size_t N>
std::optional<Enum> as_named(const json& value, const std::array<std::pair<std::string_view, Enum>, N>& names) {
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  for (const auto& [name, enumerator] : names) {
    if (text == name) return enumerator;
  }
  return std::nullopt;
}

std::optional<EvidenceKind> as_evidence_kind(const json& value) {
  static constexpr std::array<std::pair<std::string_view, EvidenceKind>, 3> kNames = {{
      {"source_quote", EvidenceKind::SourceQuote},
      {"legacy_unknown", EvidenceKind::LegacyUnknown},
      {"edited_context", EvidenceKind::EditedContext},
  }};
  return as_named(value, kNames);
}

std::optional<PermissionLevel> as_level(const json& value) {
  static constexpr std::array<std::pair<std::string_view, PermissionLevel>, 3> kNames = {{
      {"L1", PermissionLevel::L1},
      {"L2", PermissionLevel::L2},
      {"L3", PermissionLevel::L3},
  }};
  return as_named(value, kNames);
}

template <class Read>
using ReadType = typename std::invoke_result_t<Read, const json&>::value_type;

// Every element read with `read`; none when the value is no array or one element does not read.
template <class Read>
std::optional<std::vector<ReadType<Read>>> as_list(const json& value, Read read) {
  if (!value.is_array()) return std::nullopt;
  std::vector<ReadType<Read>> list;
  list.reserve(value.size());
  for (const json& element : value) {
    std::optional<ReadType<Read>> item = read(element);
    if (!item) return std::nullopt;
    list.push_back(std::move(*item));
  }
  return list;
}

// Reads the members of one object, remembering whether any was missing or of
// the wrong type; a member that fails reads as its type's empty value.
class Members {
 public:
  explicit Members(const json& value) : object_(value.is_object() ? &value : nullptr), ok_(object_ != nullptr) {}

  template <class Read>
  ReadType<Read> required(std::string_view key, Read read) {
    const json* member = find(key);
    if (member == nullptr) return failed<ReadType<Read>>();
    return take(read(*member));
  }

  // Absent reads as `fallback`.
  template <class Read>
  ReadType<Read> defaulted(std::string_view key, Read read, ReadType<Read> fallback) {
    const json* member = find(key);
    if (member == nullptr) return fallback;
    return take(read(*member));
  }

  // Absent or null reads as none.
  template <class Read>
  std::optional<ReadType<Read>> nullable(std::string_view key, Read read) {
    const json* member = find(key);
    if (member == nullptr || member->is_null()) return std::nullopt;
    return take(read(*member));
  }

  // `value`, built from this object's reads, when all of them succeeded.
  template <class T>
  std::optional<T> checked(T value) const {
    if (!ok_) return std::nullopt;
    return value;
  }

 private:
  const json* find(std::string_view key) const {
    if (object_ == nullptr) return nullptr;
    const auto member = object_->find(key);
    return member == object_->end() ? nullptr : &*member;
  }

  template <class T>
  T failed() {
    ok_ = false;
    return T{};
  }

  template <class T>
  T take(std::optional<T> value) {
    if (!value) return failed<T>();
    return std::move(*value);
  }

  const json* object_;
  bool ok_;
};

std::optional<BriefLine> as_brief_line(const json& value) {
  Members members(value);
  BriefLine line{
      .text = members.required("text", as_string),
      .provenance_event_id = members.nullable("provenance_event_id", integer_of),
      .evidence_kind = members.nullable("evidence_kind", as_evidence_kind),
      .possibly = members.required("possibly", as_bool),
  };
  return members.checked(std::move(line));
}

std::optional<BriefScheduleLine> as_schedule_line(const json& value) {
  Members members(value);
  BriefScheduleLine line{
      .start_ms = members.required("start_ms", integer_of),
      .title = members.required("title", as_string),
      .all_day = members.defaulted("all_day", as_bool, false),
      .updated = members.required("updated", as_bool),
  };
  return members.checked(std::move(line));
}

std::optional<BriefActionLine> as_action_line(const json& value) {
  Members members(value);
  BriefActionLine line{
      .label = members.required("label", as_string),
      .level = members.required("level", as_level),
  };
  return members.checked(std::move(line));
}

template <class Read>
auto list_of(Read read) {
  return [read](const json& value) { return as_list(value, read); };
}

}  // namespace

std::optional<BriefPayload> parse_payload(std::string_view text) {
  const json value = json::parse(text, nullptr, /*allow_exceptions=*/false);
  Members members(value);
  BriefPayload payload{
      .date = members.required("date", as_string),
      .today = members.required("today", list_of(as_schedule_line)),
      .commitments_due = members.required("commitments_due", list_of(as_brief_line)),
      .open_loops = members.required("open_loops", list_of(as_brief_line)),
      .what_happened = members.required("what_happened", list_of(as_string)),
      .meetings = members.defaulted("meetings", list_of(as_string), {}),
      .suggested_actions = members.required("suggested_actions", list_of(as_action_line)),
      .charm_line = members.nullable("charm_line", as_string),
      .pattern_line = members.nullable("pattern_line", as_string),
  };
  return members.checked(std::move(payload));
}

}  // namespace ombrix_memory::briefs
