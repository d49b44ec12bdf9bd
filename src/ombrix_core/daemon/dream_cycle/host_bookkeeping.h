#pragma once

#include <map>
#include <set>
#include <string>

#include "ombrix_core/daemon/dream_cycle/host_lanes.h"
#include "ombrix_core/daemon/guarded.h"

namespace ombrix_core::daemon::dream_cycle {

// What the dream cycle remembers about a host's cycles while the handle
// lives, each collection behind its own lock. Never persisted: a restarted
// process starts empty, and outputs prepared before it must be prepared again.
struct HostBookkeeping {
  // Ids of the cycles worked on through the host.
  db::Guarded<std::set<std::string>> host_cycles;
  // Cycle id to the digest of its admitted frozen inputs (64 lowercase hex
  // digits), remembered at the cycle's first check.
  db::Guarded<std::map<std::string, std::string>> frozen_source_digests;
  db::Guarded<HostLaneRegistry> host_lanes;
};

}  // namespace ombrix_core::daemon::dream_cycle
