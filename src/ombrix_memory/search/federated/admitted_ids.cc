#include "ombrix_memory/search/federated/admitted_ids.h"

namespace ombrix_memory::search::federated {

std::string admitted_ids_sql(const std::set<int64_t>& ids) {
  if (ids.empty()) return "NULL";
  std::string sql;
  for (const int64_t id : ids) {
    if (!sql.empty()) sql += ',';
    sql += std::to_string(id);
  }
  return sql;
}

}  // namespace ombrix_memory::search::federated
