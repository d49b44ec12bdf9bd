#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

// Conditions both candidate statements of the document search share; each
// is written against the document table under the name "d".
namespace ombrix_memory::search::documents {

// A document whose source waits in the repair journal is withheld until rebuilt.
inline constexpr std::string_view kNotJournaled =
    "NOT EXISTS (SELECT 1 FROM search_document_invalidations i "
    "WHERE i.source_table = d.source_table AND i.source_id = d.source_id)";

// " AND d.id IN (<the admitted ids>)" with an admitted set, "" without one.
std::string admission_clause(const std::optional<std::set<int64_t>>& admitted);

}  // namespace ombrix_memory::search::documents
