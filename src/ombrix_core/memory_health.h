#pragma once

#include <concepts>
#include <string_view>

namespace ombrix_core::memory_health {

// An error that can say what kind of database fault it is, as a short stable
// snake_case code that health notes record and count. The code never carries
// text from the database. Error types opt in by providing a `fault_class`
// function found by argument-dependent lookup, so the libraries below this one
// implement it without depending on it.
template <class E>
concept FaultClass = requires(const E& error) {
  { fault_class(error) } -> std::convertible_to<std::string_view>;
};

}  // namespace ombrix_core::memory_health
