#include "ombrix_memory/entity_pages.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "ombrix_memory/ascii.h"
#include "ombrix_memory/entity_names.h"
#include "ombrix_memory/search/terms/normalize.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::entity_pages {
namespace {

// A project named with one of these followed by a word is a work item, not a project.
constexpr std::array<std::string_view, 12> kTaskVerbs = {
    "fix",     "improve", "add",    "update",      "implement", "refactor",
    "rewrite", "design",  "remove", "investigate", "debug",     "migrate",
};

// Mentions below which an extracted row has too little behind it for a page.
constexpr int kMentionThreshold = 2;

std::string protected_sql(std::string_view a) {
  return fmt::format("({0}.user_pinned != 0 OR {0}.user_edited_at IS NOT NULL OR {0}.wording_edited != 0)", a);
}

std::string weak_sql(bool project, std::string_view a) {
  if (project) {
    return fmt::format("(COALESCE({0}.extraction_key, '') GLOB 'project:*' AND {0}.mention_count < {1})", a,
                       kMentionThreshold);
  }
  return fmt::format(
      "(COALESCE({0}.extraction_key, '') GLOB 'person:*' AND ({0}.mention_count < {1} OR "
      "COALESCE({0}.person_class, '') = 'not_a_person'))",
      a, kMentionThreshold);
}

std::string self_sql(bool project, std::string_view a) {
  return project ? std::string("0") : fmt::format("(COALESCE({}.person_class, '') = 'self')", a);
}

std::string junk_sql(bool project, std::string_view a) {
  if (!project) return fmt::format("(COALESCE({}.person_class, '') = 'not_a_person')", a);
  const std::string name = fmt::format("lower(trim({}.name))", a);
  // Six spaces make seven words: a sentence, not a name.
  std::string sql = fmt::format(
      "(COALESCE({0}.project_class, '') = 'not_a_project' OR length({1}) - length(replace({1}, ' ', '')) >= 6", a,
      name);
  for (std::string_view verb : kTaskVerbs) {
    sql += fmt::format(" OR {} GLOB '{} *'", name, verb);
  }
  sql += ")";
  return sql;
}

// Words that open a conventional commit subject or a branch name.
constexpr std::array<std::string_view, 11> kCommitTypes = {
    "ci", "fix", "feat", "perf", "docs", "test", "chore", "build", "style", "revert", "refactor",
};

std::string_view strip_repeated(std::string_view text, std::string_view prefix) {
  while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  return text;
}

bool reference_number(std::string_view lower) {
  namespace unicode = ombrix_redact::unicode;
  std::string_view rest = strip_repeated(strip_repeated(strip_repeated(lower, "pull request"), "pr"), "issue");
  rest = unicode::trim_white_space(rest);
  rest.remove_prefix(std::min(rest.find_first_not_of('#'), rest.size()));
  rest = unicode::trim_white_space(rest);
  return !rest.empty() && rest.find_first_not_of("0123456789") == std::string_view::npos;
}

bool commit_subject(std::string_view lower, std::string_view trimmed) {
  const size_t letters = std::min(
      lower.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), lower.size());
  if (letters == lower.size() || std::ranges::find(kCommitTypes, lower.substr(0, letters)) == kCommitTypes.end()) {
    return false;
  }
  const std::string_view after = lower.substr(letters);
  if (after.starts_with(':') || after.starts_with('(') || after.starts_with("!:")) return true;
  return after.starts_with('/') && trimmed.find(' ') == std::string_view::npos;
}

bool repository_character(char32_t c) {
  return ombrix_redact::unicode::is_alphabetic(c) || ombrix_redact::unicode::is_numeric(c) || c == '-' || c == '.' ||
         c == '_';
}

bool repository_part(std::string_view text) {
  return !text.empty() && ombrix_redact::unicode::skip_while(text, 0, repository_character) == text.size();
}

}  // namespace

std::string visible_sql(bool project, std::string_view alias) {
  return fmt::format("(NOT {} AND ({} OR ({}.confidence >= 0.5 AND NOT {} AND NOT {})))", self_sql(project, alias),
                     protected_sql(alias), alias, weak_sql(project, alias), junk_sql(project, alias));
}

std::string rank_sql(bool project, std::string_view alias) {
  const std::string_view later_class =
      project ? "project_class, '') = 'media_or_public'" : "person_class, '') = 'public_figure'";
  return fmt::format(
      "(COALESCE({0}.{1}), {0}.engagement DESC, {0}.mention_count DESC, "
      "COALESCE({0}.last_mentioned_at, {0}.last_evidence_at) DESC, {0}.id",
      alias, later_class);
}

std::expected<void, sqlite::SqliteError> recount(sqlite::Connection& connection, state::StateTable table, int64_t id) {
  // One mention per application (or source) and clock hour, so a burst of
  // captures in one window counts once.
  static const std::array<std::string, 4> kRecount = state::per_table(
      "UPDATE {} SET mention_count = (SELECT count(*) FROM (SELECT DISTINCT COALESCE(e.app_bundle_id, e.source), "
      "e.ts / 3600000 FROM state_provenance p JOIN event_log e ON e.id = p.event_id "
      "WHERE p.state_table = ?2 AND p.state_id = ?1)), page_dirty = 1 WHERE id = ?1");
  if (table != state::StateTable::People && table != state::StateTable::Projects) return {};
  OMBRIX_TRY(connection.execute_cached(kRecount[table], id, table.name()));
  return {};
}

bool source_filename(std::string_view text) {
  if (text.find(' ') != std::string_view::npos) return false;
  const size_t dot = text.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == text.size()) return false;
  return entity_names::source_file_extension(ascii_lower(text.substr(dot + 1)));
}

bool project_work_item(std::string_view text) {
  const std::string_view trimmed = ombrix_redact::unicode::trim_white_space(text);
  const std::string lower = search::terms::lowercase(trimmed);
  if (reference_number(lower) || commit_subject(lower, trimmed)) return true;
  if (trimmed.find_first_of("/\\") != std::string_view::npos) return source_filename(trimmed);
  return false;
}

std::optional<std::string_view> repo_path_project(std::string_view text) {
  const std::string_view trimmed = ombrix_redact::unicode::trim_white_space(text);
  const size_t slash = trimmed.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view owner = trimmed.substr(0, slash);
  std::string_view repository = trimmed.substr(slash + 1);
  if (!repository_part(owner) || !repository_part(repository)) return std::nullopt;
  repository = repository.substr(0, repository.find_last_not_of("-._") + 1);
  if (repository.empty()) return std::nullopt;
  return repository;
}

}  // namespace ombrix_memory::entity_pages
