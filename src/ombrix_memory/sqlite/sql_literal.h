#pragma once

#include <string_view>

namespace ombrix_memory::sqlite {

// A piece of SQL written in the program's source, for interfaces that splice a
// caller's condition or ordering into their own statement. Its constructor
// runs at compile time, so text read or built at run time can never become
// one, and no outside input can change what such a statement does.
class SqlLiteral {
 public:
  consteval SqlLiteral(const char* text) : text_(text) {}  // NOLINT: converts from a literal on purpose

  constexpr std::string_view text() const { return text_; }

 private:
  std::string_view text_;
};

}  // namespace ombrix_memory::sqlite
