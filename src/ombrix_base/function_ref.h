#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace ombrix_base {

template <class Signature>
class FunctionRef;

// A callable borrowed for the length of one call: no allocation, no copy of
// the callable. It must not outlive what it refers to, so take it only as a
// parameter of a function that calls it before returning.
template <class R, class... Args>
class FunctionRef<R(Args...)> {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> && std::is_invocable_r_v<R, F&, Args...>)
  FunctionRef(F&& callable) noexcept  // NOLINT: converts like a function pointer would
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
        call_([](void* object, Args... args) -> R {
          return std::invoke(*static_cast<std::remove_reference_t<F>*>(object), std::forward<Args>(args)...);
        }) {}

  R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

 private:
  void* object_;
  R (*call_)(void*, Args...);
};

}  // namespace ombrix_base
