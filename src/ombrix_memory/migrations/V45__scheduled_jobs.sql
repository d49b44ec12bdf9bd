CREATE TABLE scheduled_jobs (
  id INTEGER PRIMARY KEY,
  skill TEXT NOT NULL,
  input TEXT NOT NULL DEFAULT '',
  days INTEGER NOT NULL CHECK (days BETWEEN 1 AND 127),
  minute_of_day INTEGER NOT NULL CHECK (minute_of_day BETWEEN 0 AND 1439),
  enabled INTEGER NOT NULL DEFAULT 1 CHECK (enabled IN (0, 1)),
  origin TEXT NOT NULL CHECK (origin IN ('ui', 'api', 'mcp', 'cli')),
  last_slot_at INTEGER,
  last_run_id INTEGER,
  last_outcome TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
