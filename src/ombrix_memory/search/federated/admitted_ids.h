#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace ombrix_memory::search::federated {

// The admitted ids as the inside of an SQL "IN (...)" list: decimal numbers in
// ascending order joined by "," with no spaces, or "NULL" for an empty set, so
// that the list matches nothing. The set holds integers only, so nothing but
// digits and minus signs can reach the statement text.
std::string admitted_ids_sql(const std::set<int64_t>& ids);

}  // namespace ombrix_memory::search::federated
