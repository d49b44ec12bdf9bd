#include "ombrix_memory/entity_pages.h"

#include <fmt/format.h>

#include <array>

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

}  // namespace ombrix_memory::entity_pages
