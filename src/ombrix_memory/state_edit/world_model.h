#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The user's world model as it is handed out whole: to the export tool and
// route, the desktop's world-model views and the Markdown export.
namespace ombrix_memory::state_edit {

// How to reach a person, as stored.
struct PersonFields {
  std::vector<std::string> aliases = {};
  std::vector<std::string> emails = {};
  std::vector<std::string> handles = {};
  std::optional<std::string> channel = std::nullopt;

  friend bool operator==(const PersonFields&, const PersonFields&) = default;
};

// One row of the world model. The confidence is the one the user is shown,
// adjusted at read time; the stored value is never touched by reading it.
struct ExportRow {
  int64_t id = 0;
  std::string title = {};                  // display name, project name or description
  std::optional<std::string> detail = {};  // summary, or an open loop's kind
  std::optional<std::string> status = {};  // none for people
  std::optional<int64_t> due_at = {};      // commitments only
  double confidence = 0.0;
  bool possibly = false;   // below the fact band (0.8)
  bool pinned = false;     // the user corrected the row
  bool described = false;  // a generated page, or wording the user edited
  // People and projects only: their newest evidence, and every provenance link.
  std::optional<int64_t> last_evidence_at = {};
  std::optional<int64_t> evidence_count = {};
  std::vector<int64_t> provenance = {};     // distinct evidence event ids, ascending
  std::optional<PersonFields> person = {};  // people only

  friend bool operator==(const ExportRow&, const ExportRow&) = default;
};

struct WorldModel {
  std::vector<ExportRow> people = {};
  std::vector<ExportRow> projects = {};
  std::vector<ExportRow> commitments = {};
  std::vector<ExportRow> open_loops = {};

  friend bool operator==(const WorldModel&, const WorldModel&) = default;
};

struct WorldCounts {
  int64_t people = 0;
  int64_t projects = 0;
  int64_t commitments = 0;
  int64_t open_loops = 0;

  friend bool operator==(const WorldCounts&, const WorldCounts&) = default;
};

// {"id", "title", "detail", "status", "due_at", "confidence", "possibly",
// "pinned", "described", "last_evidence_at", "evidence_count", "provenance",
// "person"} in that order; "detail", "status" and "due_at" are null when
// absent, the other optional keys are left out. "person" holds "aliases",
// "emails", "handles" and "channel".
nlohmann::ordered_json to_json(const ExportRow& row);

// {"people", "projects", "commitments", "open_loops"}, each an array of rows.
nlohmann::ordered_json to_json(const WorldModel& model);

// The strings of an `aliases`, `emails` or `handles` column, in stored order.
// NULL, and any text that is not a JSON array of strings only, give an empty
// list: a damaged column never fails a read.
std::vector<std::string> json_list(std::optional<std::string_view> column);

}  // namespace ombrix_memory::state_edit
