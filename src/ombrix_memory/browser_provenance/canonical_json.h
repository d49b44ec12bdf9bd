#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix_memory::browser_provenance {

// A compact JSON array written byte for byte the same way every time, so that
// a digest over it can be recomputed later: no white space, integers in
// decimal, only quote, backslash and control characters escaped, every other
// byte (non-ASCII and invalid UTF-8 included) copied as it is.
class CanonicalArray {
 public:
  CanonicalArray& string(std::string_view text);
  CanonicalArray& integer(int64_t value);
  CanonicalArray& null();
  CanonicalArray& optional_string(const std::optional<std::string>& text);
  CanonicalArray& optional_integer(std::optional<int64_t> value);
  CanonicalArray& array(const CanonicalArray& nested);

  std::string text() const { return "[" + elements_ + "]"; }

 private:
  void separate();

  std::string elements_;
  bool empty_ = true;
};

}  // namespace ombrix_memory::browser_provenance
