#include "ombrix_memory/search/documents/clauses.h"

#include "ombrix_memory/search/federated/admitted_ids.h"

namespace ombrix_memory::search::documents {

std::string admission_clause(const std::optional<std::set<int64_t>>& admitted) {
  if (!admitted) return "";
  return " AND d.id IN (" + federated::admitted_ids_sql(*admitted) + ")";
}

}  // namespace ombrix_memory::search::documents
