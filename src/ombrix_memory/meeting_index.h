#pragma once

// The event-log mirror of each meeting's transcript and notes, and the
// all-or-nothing transcript edits that keep it current.
#include "ombrix_memory/meeting_index/body.h"      // participant_transcript_body, current_participant_indexed_body
#include "ombrix_memory/meeting_index/edits.h"     // edit_transcript and its in-transaction forms
#include "ombrix_memory/meeting_index/indexing.h"  // index_session, index_session_tx_with_origin
#include "ombrix_memory/meeting_index/records.h"   // Indexed, TranscriptEditOutcome
