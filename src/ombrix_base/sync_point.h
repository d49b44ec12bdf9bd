#pragma once

#include <functional>
#include <string_view>

// Named points in the code where a test can make one thread wait for another,
// or run code of its own, so that an interleaving is forced instead of hoped
// for. Builds configured without OMBRIX_SYNC_POINTS (release builds) compile
// every point to nothing; in the others a point costs one atomic load until a
// test opens a Scope.
#ifdef OMBRIX_SYNC_POINTS
#define OMBRIX_SYNC_POINT(name) ::ombrix_base::sync_point::pass(name)
#else
#define OMBRIX_SYNC_POINT(name) static_cast<void>(0)
#endif

namespace ombrix_base::sync_point {

#ifdef OMBRIX_SYNC_POINTS
inline constexpr bool kCompiledIn = true;
#else
inline constexpr bool kCompiledIn = false;
#endif

// What OMBRIX_SYNC_POINT calls. Inside a Scope it first waits until every
// point ordered before `name` has been passed, then runs the callback set for
// `name` (an exception from it leaves the point unpassed and reaches the
// code), then counts the pass.
void pass(std::string_view name);

// The sync points of one test. Only one scope may exist at a time; while none
// does, points do nothing. Ending the scope forgets everything and releases
// any thread still waiting at a point.
class Scope {
 public:
  Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  ~Scope();

  // Threads reaching `after` wait there until `before` has been passed.
  void order(std::string_view before, std::string_view after);
  // Runs `callback` on the thread that reaches `name`, each time it does.
  void on(std::string_view name, std::function<void()> callback);
  // Waits until `name` has been passed `times` times in this scope.
  void await(std::string_view name, int times = 1) const;
  int passes(std::string_view name) const;
};

}  // namespace ombrix_base::sync_point
