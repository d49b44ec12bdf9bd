#pragma once

// Saved screens for visual recall: the frame store, the timeline and recall
// search over it, and its retention and deletions.
#include "ombrix_memory/screen_frames/deletion.h"   // delete_by_id_with_copies, purge_auto_only_batch, ...
#include "ombrix_memory/screen_frames/recall.h"     // search_for_recall, FrameRecallHit
#include "ombrix_memory/screen_frames/retention.h"  // expired_frames, expire_frames
#include "ombrix_memory/screen_frames/store.h"      // FrameSummary, insert, get_by_id, stats, ...
#include "ombrix_memory/screen_frames/timeline.h"   // timeline_page, timeline_count, timeline_apps
