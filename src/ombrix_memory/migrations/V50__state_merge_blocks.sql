-- Ids only, no foreign keys: a block outlives the deletion of either record.
CREATE TABLE state_merge_blocks (
  id INTEGER PRIMARY KEY,
  state_table TEXT NOT NULL CHECK (state_table IN ('people', 'projects')),
  kept_id INTEGER NOT NULL,
  split_id INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  CHECK (kept_id <> split_id),
  UNIQUE (state_table, kept_id, split_id)
) STRICT;

CREATE TABLE state_split_events (
  block_id INTEGER NOT NULL REFERENCES state_merge_blocks (id) ON DELETE CASCADE,
  event_id INTEGER NOT NULL,
  PRIMARY KEY (block_id, event_id)
) STRICT;

CREATE INDEX idx_state_split_events_event ON state_split_events (event_id);
