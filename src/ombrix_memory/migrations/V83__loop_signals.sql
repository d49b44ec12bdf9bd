ALTER TABLE commitments ADD COLUMN horizon TEXT CHECK (horizon IN ('same_day', 'short', 'project'));
ALTER TABLE commitments ADD COLUMN aged_at INTEGER;
ALTER TABLE commitments ADD COLUMN merged_into INTEGER;
ALTER TABLE open_loops ADD COLUMN horizon TEXT CHECK (horizon IN ('same_day', 'short', 'project'));
ALTER TABLE open_loops ADD COLUMN aged_at INTEGER;
ALTER TABLE open_loops ADD COLUMN merged_into INTEGER;

CREATE TABLE loop_signals (
    id INTEGER PRIMARY KEY,
    window_id TEXT NOT NULL,
    kind TEXT NOT NULL CHECK (kind IN ('commitment', 'blocker', 'question', 'decision', 'followup')),
    text TEXT NOT NULL,
    norm TEXT NOT NULL,
    event_id INTEGER NOT NULL REFERENCES event_log (id) ON DELETE CASCADE,
    quote TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    UNIQUE (window_id, kind, norm)
) STRICT;
CREATE INDEX idx_loop_signals_event ON loop_signals (event_id);
CREATE TABLE loop_signal_reads (
    signal_id INTEGER PRIMARY KEY REFERENCES loop_signals (id) ON DELETE CASCADE,
    read_at INTEGER NOT NULL
) STRICT;
