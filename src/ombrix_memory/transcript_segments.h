#pragma once

// A meeting's transcript as text: one row per recognised line or system notice,
// tied to the meeting's session. The text as first captured stays in the row
// through every correction, so edits (applied by the meeting index) can be undone.
#include "ombrix_memory/transcript_segments/append.h"   // append_from_capture
#include "ombrix_memory/transcript_segments/json.h"     // the editor's JSON forms
#include "ombrix_memory/transcript_segments/reads.h"    // for_session, page_for_session, editable_for_session, ...
#include "ombrix_memory/transcript_segments/records.h"  // Speaker, CaptureOrigin and the row records
