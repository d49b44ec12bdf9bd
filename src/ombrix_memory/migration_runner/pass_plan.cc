#include "ombrix_memory/migration_runner/pass_plan.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

namespace ombrix_memory::migration_runner {
namespace {

RunnerError missing(const Migration& migration) {
  return RunnerError(fmt::format("migration {} is missing from the filesystem", migration.to_string()));
}

std::vector<const Migration*> in_version_order(std::span<const Migration> migrations) {
  std::vector<const Migration*> sorted;
  for (const Migration& migration : migrations) sorted.push_back(&migration);
  std::ranges::stable_sort(sorted, {}, &Migration::version);
  return sorted;
}

const Migration* find_version(const std::vector<const Migration*>& sorted, int32_t version) {
  auto found = std::ranges::lower_bound(sorted, version, {}, &Migration::version);
  return found != sorted.end() && (*found)->version() == version ? *found : nullptr;
}

}  // namespace

std::expected<std::vector<const Migration*>, RunnerError> plan_pass(std::span<const Migration> migrations,
                                                                    std::span<const Migration> history, Target target,
                                                                    HistoryChecks checks) {
  const std::vector<const Migration*> sorted = in_version_order(migrations);
  for (size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i]->version() == sorted[i - 1]->version()) {
      return std::unexpected(RunnerError(
          fmt::format("migration {} is repeated, migration versions must be unique", sorted[i]->to_string())));
    }
  }

  std::set<int32_t> applied_versions;
  for (const Migration& applied : history) {
    applied_versions.insert(applied.version());
    const Migration* entry = find_version(sorted, applied.version());
    if (entry == nullptr) {
      if (checks.abort_missing) return std::unexpected(missing(applied));
    } else if (!entry->same_as(applied) && checks.abort_divergent) {
      return std::unexpected(RunnerError(fmt::format("applied migration {} is different than filesystem one {}",
                                                     applied.to_string(), entry->to_string())));
    }
  }

  std::vector<const Migration*> pending;
  for (const Migration* entry : sorted) {
    if (applied_versions.contains(entry->version())) continue;
    if (checks.abort_missing && !applied_versions.empty() && entry->version() <= *applied_versions.rbegin()) {
      return std::unexpected(missing(*entry));
    }
    pending.push_back(entry);
  }

  auto beyond_target =
      std::ranges::find_if(pending, [&](const Migration* m) { return !target.includes(m->version()); });
  pending.erase(beyond_target, pending.end());
  for (const Migration* entry : pending) {
    if (!entry->sql()) {
      return std::unexpected(RunnerError(fmt::format("migration {} has no SQL to apply", entry->to_string())));
    }
  }
  return pending;
}

}  // namespace ombrix_memory::migration_runner
