#include "ombrix_memory/browser_provenance/canonical_json.h"

#include "ombrix_memory/hex.h"

namespace ombrix_memory::browser_provenance {

namespace {

void append_escaped(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(hex_digit(byte >> 4));
          out.push_back(hex_digit(byte));
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

}  // namespace

void CanonicalArray::separate() {
  if (!empty_) elements_.push_back(',');
  empty_ = false;
}

CanonicalArray& CanonicalArray::string(std::string_view text) {
  separate();
  append_escaped(elements_, text);
  return *this;
}

CanonicalArray& CanonicalArray::integer(int64_t value) {
  separate();
  elements_ += std::to_string(value);
  return *this;
}

CanonicalArray& CanonicalArray::null() {
  separate();
  elements_ += "null";
  return *this;
}

CanonicalArray& CanonicalArray::optional_string(const std::optional<std::string>& text) {
  return text ? string(*text) : null();
}

CanonicalArray& CanonicalArray::optional_integer(std::optional<int64_t> value) {
  return value ? integer(*value) : null();
}

CanonicalArray& CanonicalArray::array(const CanonicalArray& nested) {
  separate();
  elements_ += nested.text();
  return *this;
}

}  // namespace ombrix_memory::browser_provenance
