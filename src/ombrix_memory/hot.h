#pragma once

// The in-memory layer of recent events: the layer itself, the event record it
// holds, the projection that reads such records from event_log, and the
// candidate sets it answers with.
#include "ombrix_memory/hot/bounded_head.h"
#include "ombrix_memory/hot/candidates.h"
#include "ombrix_memory/hot/event.h"
#include "ombrix_memory/hot/layer.h"
#include "ombrix_memory/hot/projection.h"
