#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ombrix_memory {

// A JSON text parsed for a record with named fields. The parser keeps the
// last of two equal keys silently, which would let a forged or corrupted
// document override a field; this notices it.
struct FieldedJson {
  nlohmann::json value;                     // discarded when the text is not JSON
  std::optional<std::string> repeated_key;  // the first known key seen twice in one record
};

// Parses `text`, watching the objects at the first level of object nesting
// (a top-level object, or the objects directly inside a top-level array) for
// a repeated key among `fields`; unknown keys may repeat. None when the text
// is not JSON.
std::optional<FieldedJson> parse_fielded_json(std::string_view text, std::span<const std::string_view> fields);

// A JSON number without fraction or exponent that fits a signed 64-bit
// integer. The parser keeps a fraction or exponent as a float and a value
// above the signed range as unsigned, so neither passes.
std::optional<int64_t> integer_of(const nlohmann::json& value);

}  // namespace ombrix_memory
