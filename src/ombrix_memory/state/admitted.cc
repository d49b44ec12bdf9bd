#include "ombrix_memory/state/admitted.h"

#include <fmt/format.h>

namespace ombrix_memory::state {

std::optional<std::string> admitted_json(const std::optional<AdmittedIds>& admitted) {
  if (!admitted) return std::nullopt;
  return fmt::format("[{}]", fmt::join(*admitted, ","));
}

std::string id_scope(std::string_view column, std::optional<std::span<const int64_t>> ids) {
  if (!ids) return {};
  return fmt::format(" AND {} IN ({})", column, fmt::join(*ids, ","));
}

}  // namespace ombrix_memory::state
