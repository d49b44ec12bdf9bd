#include "ombrix_memory/maintenance/autoadd_artifacts.h"

#include <string_view>

#include "ombrix_base/try.h"

namespace ombrix_memory::maintenance {

std::expected<void, sqlite::SqliteError> remove_autoadd_artifacts(sqlite::Connection& connection, int64_t cutoff_ms) {
  static constexpr std::string_view kSteps[] = {
      // The aliases the additions put on terms.
      "DELETE FROM voice_term_aliases WHERE EXISTS (SELECT 1 FROM dictionary_autoadd_artifacts a "
      "WHERE a.created_at_ms >= ?1 AND a.alias_id = voice_term_aliases.id "
      "AND a.term_id = voice_term_aliases.term_id)",
      // The terms they created since, while nobody has changed them: only the
      // canonical alias left, and the settings an addition gives. A term
      // created before stays, even when a later addition gave it an alias.
      "DELETE FROM voice_terms WHERE locale IS NULL AND scope = 'surface' AND scope_ref = 'voice_dictation' "
      "AND priority = 0 AND enabled = 1 "
      "AND (SELECT count(*) FROM voice_term_aliases v WHERE v.term_id = voice_terms.id) = 1 "
      "AND EXISTS (SELECT 1 FROM dictionary_autoadd_artifacts a JOIN voice_term_aliases v "
      "ON v.id = a.canonical_alias_id AND v.term_id = a.term_id "
      "WHERE a.term_id = voice_terms.id AND a.created_term = 1 AND a.created_at_ms >= ?1 "
      "AND v.alias = voice_terms.canonical)",
      // A created term the user kept stays owned, without the alias just removed.
      "UPDATE dictionary_autoadd_artifacts SET alias_id = NULL WHERE created_at_ms >= ?1 AND created_term = 1 "
      "AND EXISTS (SELECT 1 FROM voice_terms t WHERE t.id = dictionary_autoadd_artifacts.term_id)",
      "DELETE FROM dictionary_autoadd_artifacts WHERE created_at_ms >= ?1 AND NOT (created_term = 1 "
      "AND EXISTS (SELECT 1 FROM voice_terms t WHERE t.id = dictionary_autoadd_artifacts.term_id))",
      "DELETE FROM dictionary_autoadd_suppression WHERE created_at_ms >= ?1",
  };
  for (std::string_view sql : kSteps) OMBRIX_TRY(connection.execute(sql, cutoff_ms));
  return {};
}

}  // namespace ombrix_memory::maintenance
