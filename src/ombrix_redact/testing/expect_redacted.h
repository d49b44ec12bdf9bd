#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ombrix_redact/redacted.h"

// Helpers for the tests of this library; not part of the library.
namespace ombrix_redact::testing {

// Checks a result's text, and that a result equal to its input is the input
// itself, borrowed rather than copied.
inline void expect_redacted(const Redacted& result, std::string_view input, std::string_view expected) {
  EXPECT_EQ(result.view(), expected);
  if (expected == input) {
    EXPECT_FALSE(result.changed());
    EXPECT_EQ(result.view().data(), input.data()) << "an unchanged text must be handed back borrowed";
  } else {
    EXPECT_TRUE(result.changed());
  }
}

// One row of a table of cases for a text function of this library.
struct RedactionCase {
  std::string name;
  std::string input;
  std::string expected;
};

// Runs `function` over every case, checking each as expect_redacted does.
template <class Function>
void expect_cases(Function&& function, const std::vector<RedactionCase>& cases) {
  for (const RedactionCase& c : cases) {
    SCOPED_TRACE(c.name);
    expect_redacted(function(c.input), c.input, c.expected);
  }
}

inline std::string repeat(std::string_view unit, size_t times) {
  std::string out;
  out.reserve(unit.size() * times);
  for (size_t i = 0; i < times; ++i) {
    out += unit;
  }
  return out;
}

}  // namespace ombrix_redact::testing
