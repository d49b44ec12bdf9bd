#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "ombrix_memory/browser_provenance/error.h"
#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_memory::browser_provenance {

// The attribution digest that binds `host`, `provider` and `body_digest` to the
// event row as it is now, session link included. Only captured accessibility
// text events of at most 64-byte application ids and 1 to 16384-byte titles
// qualify; any other row is the no-row error. Refuses when the application
// does not map to `provider` or the title or thread key holds a NUL.
std::expected<std::string, Error> binding(sqlite::Connection& connection, int64_t event_id, std::string_view host,
                                          std::string_view provider, std::string_view body_digest);

}  // namespace ombrix_memory::browser_provenance
