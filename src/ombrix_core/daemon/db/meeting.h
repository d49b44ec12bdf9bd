#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ombrix_core::daemon::db {
class Db;
}

// Meeting storage on the handle. Meetings a previous run left open: closed
// and re-indexed at start, handed out once for their minutes, and reported to
// the user once. None of these fails its caller: a database fault is noted
// under the operation's name and answered as nothing done.
namespace ombrix_core::daemon::db::meeting {

// Closes every session still open that started before `cutoff` (unix ms),
// records the meetings and calls among them for recovery, re-indexes each
// closed session and brings the hot layer in line. Answers how many sessions
// were closed; 0 on a fault.
uint64_t close_abandoned_meetings(const Db& db, int64_t cutoff);

// The recovered meetings whose minutes are to be generated now, each handed
// out once only; empty on a fault.
std::vector<int64_t> claim_recovered_recaps(const Db& db);

// The titles (absent for an untitled session) of the recovered meetings not
// yet reported, each reported once. The cheap check runs on the recall reader
// when the handle has one; empty when nothing waits or on a fault.
std::vector<std::optional<std::string>> recovered_meeting_notices(const Db& db);

}  // namespace ombrix_core::daemon::db::meeting
