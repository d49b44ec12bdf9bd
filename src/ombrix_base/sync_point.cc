#include "ombrix_base/sync_point.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ombrix_base::sync_point {
namespace {

struct Registry {
  std::atomic<bool> active{false};
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::string, std::vector<std::string>, std::less<>> predecessors;
  std::map<std::string, std::shared_ptr<const std::function<void()>>, std::less<>> callbacks;
  std::map<std::string, int, std::less<>> passed;

  int passes_locked(std::string_view name) const {
    auto found = passed.find(name);
    return found == passed.end() ? 0 : found->second;
  }
  bool predecessors_passed_locked(std::string_view name) const {
    auto found = predecessors.find(name);
    if (found == predecessors.end()) return true;
    for (const std::string& before : found->second) {
      if (passes_locked(before) == 0) return false;
    }
    return true;
  }
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

void pass(std::string_view name) {
  Registry& r = registry();
  if (!r.active.load(std::memory_order_acquire)) return;
  std::shared_ptr<const std::function<void()>> callback;
  {
    std::unique_lock lock(r.mutex);
    r.changed.wait(lock, [&] { return !r.active.load() || r.predecessors_passed_locked(name); });
    if (!r.active.load()) return;
    if (auto found = r.callbacks.find(name); found != r.callbacks.end()) callback = found->second;
  }
  if (callback) (*callback)();
  std::lock_guard lock(r.mutex);
  if (!r.active.load()) return;
  ++r.passed[std::string(name)];
  r.changed.notify_all();
}

Scope::Scope() {
  if (!kCompiledIn) return;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (r.active.exchange(true)) std::abort();  // two tests cannot share the points
}

Scope::~Scope() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.active.store(false);
  r.predecessors.clear();
  r.callbacks.clear();
  r.passed.clear();
  r.changed.notify_all();
}

void Scope::order(std::string_view before, std::string_view after) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.predecessors[std::string(after)].emplace_back(before);
}

void Scope::on(std::string_view name, std::function<void()> callback) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.callbacks[std::string(name)] = std::make_shared<const std::function<void()>>(std::move(callback));
}

void Scope::await(std::string_view name, int times) const {
  Registry& r = registry();
  std::unique_lock lock(r.mutex);
  r.changed.wait(lock, [&] { return r.passes_locked(name) >= times; });
}

int Scope::passes(std::string_view name) const {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.passes_locked(name);
}

}  // namespace ombrix_base::sync_point
