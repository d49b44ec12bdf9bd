CREATE TABLE state_suppressions (
  id INTEGER PRIMARY KEY,
  state_table TEXT NOT NULL CHECK (state_table IN ('people', 'projects', 'commitments', 'open_loops')),
  match_digest TEXT NOT NULL,
  reason TEXT NOT NULL CHECK (reason IN ('deleted', 'edited')),
  suppressed_at INTEGER NOT NULL,
  UNIQUE (state_table, match_digest)
) STRICT;

ALTER TABLE people ADD COLUMN user_pinned INTEGER NOT NULL DEFAULT 0;
ALTER TABLE people ADD COLUMN user_edited_at INTEGER;
ALTER TABLE projects ADD COLUMN user_pinned INTEGER NOT NULL DEFAULT 0;
ALTER TABLE projects ADD COLUMN user_edited_at INTEGER;
ALTER TABLE commitments ADD COLUMN user_pinned INTEGER NOT NULL DEFAULT 0;
ALTER TABLE commitments ADD COLUMN user_edited_at INTEGER;
ALTER TABLE open_loops ADD COLUMN user_pinned INTEGER NOT NULL DEFAULT 0;
ALTER TABLE open_loops ADD COLUMN user_edited_at INTEGER;
