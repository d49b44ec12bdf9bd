#pragma once

#include <expected>
#include <string_view>
#include <utility>
#include <variant>

#include "ombrix_memory/search_documents/document.h"
#include "ombrix_memory/search_documents/error.h"
#include "ombrix_memory/search_documents/source_ref.h"
#include "ombrix_memory/sqlite/connection.h"

// Turning one source row into the one document that stands for it. Builders
// only read; what to store, keep or delete is the rebuild's decision.
namespace ombrix_memory::search_documents {

// Why a row that exists was refused a document.
inline constexpr std::string_view kGeneratedContentRejected = "generated_content_rejected";
inline constexpr std::string_view kInvalidSourceJson = "invalid_source_json";
inline constexpr std::string_view kGenerationMetadata = "generation_metadata";

// What a build found, when the database answered.
class BuildOutcome {
 public:
  struct Built {
    BuiltDocument document;
  };
  // The source has no document now: no such row, or one its kind does not index.
  struct Missing {};
  // The row exists but its content was refused; `failure_class` is one of the texts above.
  struct Failed {
    std::string_view failure_class;
  };
  using Value = std::variant<Built, Missing, Failed>;

  BuildOutcome(Value value) : value_(std::move(value)) {}  // NOLINT: an outcome is its value
  BuildOutcome(Built built) : value_(std::move(built)) {}  // NOLINT: likewise
  BuildOutcome(Missing missing) : value_(missing) {}       // NOLINT: likewise
  BuildOutcome(Failed failed) : value_(failed) {}          // NOLINT: likewise

  const Value& value() const { return value_; }
  // The document, for a Built outcome.
  const BuiltDocument* document() const {
    const Built* built = std::get_if<Built>(&value_);
    return built ? &built->document : nullptr;
  }

 private:
  Value value_;
};

// Builds the source's document with the builder of its kind, reading on the
// caller's connection (inside its transaction, so from one view of the
// sources). A database error ends the build as SearchDocumentError::Sqlite.
std::expected<BuildOutcome, SearchDocumentError> build_source(sqlite::Connection& connection, const SourceRef& source);

}  // namespace ombrix_memory::search_documents
