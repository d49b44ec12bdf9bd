#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_memory::testing {

// Every row of the world-state tables and of what hangs on them (links,
// threads, relation evidence, merge blocks, split events, search-document
// invalidations), as "table|value|value|..." lines in sorted order: equal
// snapshots taken around an operation show that it wrote nothing.
inline std::vector<std::string> state_snapshot(sqlite::Connection& db) {
  static constexpr std::string_view kTables[] = {
      "people",           "projects",          "commitments",     "open_loops",
      "state_provenance", "threads",           "state_merge_blocks", "state_split_events",
      "wiki_relation_evidence", "search_document_invalidations",
  };
  std::vector<std::string> lines;
  for (std::string_view table : kTables) {
    auto statement = db.prepare("SELECT * FROM " + std::string(table));
    EXPECT_TRUE(statement) << table;
    if (!statement) continue;
    while (true) {
      auto more = statement->step();
      EXPECT_TRUE(more) << table;
      if (!more || !*more) break;
      std::string line(table);
      for (int column = 0; column < statement->column_count(); ++column) {
        line += '|';
        if (auto text = statement->column_optional_text(column)) {
          line += text->value_or("<null>");
        } else if (auto integer = statement->column_int64(column)) {
          line += std::to_string(*integer);
        } else if (auto real = statement->column_double(column)) {
          line += std::to_string(*real);
        }
      }
      lines.push_back(std::move(line));
    }
  }
  std::ranges::sort(lines);
  return lines;
}

}  // namespace ombrix_memory::testing
