#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "ombrix_memory/memory_import/package/platform.h"
#include "ombrix_memory/memory_import/package/section.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// Recall of imported memory: the stored imported items whose text holds the
// words of a query, the items holding the most words first.
namespace ombrix_memory::memory_import::recall {

struct ImportedMatch {
  int64_t id = 0;         // the memory_import_items row
  int64_t import_id = 0;  // its import
  package::Platform platform = package::Platform::Other;  // an unknown origin reads as other
  package::Section section = package::Section::Preference;
  std::optional<std::string> kind = {};
  std::string name = {};
  std::optional<std::string> target = {};
  std::optional<std::string> summary = {};
  std::string status = {};
  double confidence = 0;
  size_t matched = 0;  // how many of the words the item holds; at least 1

  // One line: "working style: Prefers written updates [active]",
  // "entity (person): Jane Doe — Runs the design team [active]",
  // "relationship (works_with): Jane Doe → Acme [past]".
  std::string body() const;

  friend bool operator==(const ImportedMatch&, const ImportedMatch&) = default;
};

// The items, at most `limit`, that are not superseded, whose confidence is at
// least `min_confidence` and that hold at least one of `words` (ASCII case
// folded, anywhere in the name, summary, target, aliases or kind), restricted
// to `admitted` when given. Most words matched first, then newest item first.
std::expected<std::vector<ImportedMatch>, sqlite::SqliteError> search_imported_admitted(
    sqlite::Connection& connection, std::span<const std::string> words, size_t limit,
    const std::optional<std::set<int64_t>>& admitted, double min_confidence);

}  // namespace ombrix_memory::memory_import::recall
