#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "ombrix_memory/browser_provenance/error.h"
#include "ombrix_memory/browser_provenance/provenance.h"
#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_memory::browser_provenance {

// The two tables a provenance can sit in: one for text read from the page,
// one for text recognised from a capture of the browser window.
enum class ProvenanceTable { Text, Visual };

// A provenance row as stored, each column screened by the query: a column of
// the wrong type or length, or a provider pair the table does not allow, reads
// as none. `provider` is the effective provider.
struct StoredRow {
  std::optional<std::string> host;
  std::optional<std::string> provider;
  std::optional<std::string> attribution_sha256;
  std::optional<std::string> body_sha256;

  bool complete() const { return host && provider && attribution_sha256 && body_sha256; }
  // Refuses a non-canonical host or digests that are not lower-case hex; call on a complete row.
  std::expected<BrowserProvenance, Error> well_formed() const;
};

// The event's row in `table`, or none.
std::expected<std::optional<StoredRow>, sqlite::SqliteError> read_stored_row(sqlite::Connection& connection,
                                                                            ProvenanceTable table, int64_t event_id);

}  // namespace ombrix_memory::browser_provenance
