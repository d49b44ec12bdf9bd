#pragma once

#include <expected>
#include <utility>

// Error propagation for functions that answer std::expected (GCC 12's has no
// and_then): OMBRIX_TRY(expr) evaluates `expr`, an std::expected; on an error
// it returns that error from the enclosing function, otherwise it yields the
// value (nothing for std::expected<void, E>). The enclosing function's error
// type must be constructible from the error's:
//
//   auto rows = OMBRIX_TRY(read_rows(connection));
//   OMBRIX_TRY(connection.execute_batch("DELETE FROM t"));
//
// `__extension__` keeps -Wpedantic quiet about the statement expression,
// which is what lets the macro both return and yield a value.
#define OMBRIX_TRY(...)                                                        \
  __extension__({                                                              \
    auto&& ombrix_try_result_ = (__VA_ARGS__);                                 \
    if (!ombrix_try_result_) {                                                 \
      return ::std::unexpected(::std::move(ombrix_try_result_).error());       \
    }                                                                          \
    ::ombrix_base::detail::take_value(::std::move(ombrix_try_result_));        \
  })

namespace ombrix_base::detail {

template <class T, class E>
T take_value(std::expected<T, E>&& result) {
  return std::move(*result);
}

template <class E>
void take_value(std::expected<void, E>&&) {}

}  // namespace ombrix_base::detail
