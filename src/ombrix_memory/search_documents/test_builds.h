#pragma once

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "ombrix_memory/search_documents/build.h"
#include "ombrix_memory/search_documents/compose.h"
#include "ombrix_memory/sqlite/connection.h"

// What the builders' tests ask of a build.
namespace ombrix_memory::search_documents::test_builds {

// "title|body" of a built document, "missing", or "failed: <class>"; "error"
// (and a failed expectation) when the database failed.
inline std::string outcome_of(sqlite::Connection& db, const SourceRef& source) {
  auto outcome = build_source(db, source);
  EXPECT_TRUE(outcome) << outcome.error().debug_string();
  if (!outcome) return "error";
  if (const BuiltDocument* document = outcome->document()) return document->title + "|" + document->body;
  if (const auto* failed = std::get_if<BuildOutcome::Failed>(&outcome->value())) {
    return "failed: " + std::string(failed->failure_class);
  }
  return "missing";
}

// The built document; a failed expectation and a placeholder when the build did not build.
inline BuiltDocument built_document(sqlite::Connection& db, const SourceRef& source) {
  auto outcome = build_source(db, source);
  EXPECT_TRUE(outcome && outcome->document()) << outcome_of(db, source);
  return outcome && outcome->document() ? *outcome->document() : *built(source, {.title = "not built"});
}

}  // namespace ombrix_memory::search_documents::test_builds
