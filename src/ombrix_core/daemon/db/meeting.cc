#include "ombrix_core/daemon/db/meeting.h"

#include <expected>

#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/hot/keeper.h"
#include "ombrix_memory/meeting_index/indexing.h"
#include "ombrix_memory/meeting_recovery.h"

namespace ombrix_core::daemon::db::meeting {

namespace meeting_recovery = ombrix_memory::meeting_recovery;
using ombrix_memory::sqlite::Connection;

uint64_t close_abandoned_meetings(const Db& db, int64_t cutoff) {
  const int64_t now = db.now_ms();
  hot::HotKeeper& hot = hot::keeper(db);
  auto closed = db.with_conn("meeting.close_abandoned", [&](Connection& connection) {
    auto ids = meeting_recovery::close_abandoned(connection, cutoff, now);
    if (!ids) return ids;
    for (const int64_t id : *ids) {
      // Best effort: the sessions stay closed either way, and a later note save or transcript edit indexes again.
      auto indexed = ombrix_memory::meeting_index::index_session(connection, id);
      if (!indexed) continue;
      for (const int64_t removed : indexed->deleted_event_ids) hot.remove_in(removed);
      for (const int64_t written : indexed->indexed_event_ids) hot.reconcile_in(connection, written);
    }
    return ids;
  });
  return closed ? closed->size() : 0;
}

std::vector<int64_t> claim_recovered_recaps(const Db& db) {
  auto claimed = db.with_conn("meeting.recovery.claim", meeting_recovery::claim);
  return claimed ? std::move(*claimed) : std::vector<int64_t>{};
}

std::vector<std::optional<std::string>> recovered_meeting_notices(const Db& db) {
  auto waiting = db.recall_reader().with_conn("meeting.recovery.has_notices", meeting_recovery::has_notices);
  if (!waiting || !*waiting) return {};
  auto titles = db.with_conn("meeting.recovery.notices", meeting_recovery::notices);
  return titles ? std::move(*titles) : std::vector<std::optional<std::string>>{};
}

}  // namespace ombrix_core::daemon::db::meeting
