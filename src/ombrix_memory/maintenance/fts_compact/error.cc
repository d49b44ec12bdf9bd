#include "ombrix_memory/maintenance/fts_compact/error.h"

namespace ombrix_memory::maintenance::fts_compact {

std::string Error::to_string() const {
  if (const RefusedTable* table = refused()) return "not a compactable full-text table: " + table->name;
  return sqlite()->to_string();
}

FaultClass fault_class(const Error& error) {
  if (error.refused() != nullptr) return FaultClass::Other;
  return sqlite::fault_class(*error.sqlite());
}

}  // namespace ombrix_memory::maintenance::fts_compact
