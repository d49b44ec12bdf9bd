#pragma once

namespace ombrix_core::daemon::db {
class Db;
}

// The event log on the handle.
namespace ombrix_core::daemon::db::event_log {

// Fills the window keys of older screen events in batches of 100, at most
// 1,000 per call, taking the connection lock for each read and each write and
// pausing briefly between batches so captures never wait long. Never fails its
// caller: a failure is noted under the step's operation name and ends the
// call; a later call goes on where it stopped.
void fill_pending_window_keys(const Db& db);

}  // namespace ombrix_core::daemon::db::event_log
