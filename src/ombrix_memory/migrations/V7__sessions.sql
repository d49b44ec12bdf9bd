ALTER TABLE event_log ADD COLUMN session_id INTEGER REFERENCES sessions (id);
CREATE INDEX idx_event_log_session ON event_log (session_id, ts);

CREATE TABLE sessions (
  id INTEGER PRIMARY KEY,
  kind TEXT NOT NULL CHECK (kind IN ('meeting', 'call', 'focus')),
  started_at INTEGER NOT NULL,
  ended_at INTEGER,
  title TEXT,
  app_bundle_id TEXT,
  calendar_occurrence_id INTEGER,
  participants TEXT,
  thread_key TEXT,
  summary TEXT,
  decisions TEXT,
  confidence REAL NOT NULL CHECK (confidence >= 0.0 AND confidence <= 1.0),
  provenance TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
) STRICT;
-- Open sessions are few; this keeps "is anything open?" off the full table.
CREATE INDEX idx_sessions_open ON sessions (started_at) WHERE ended_at IS NULL;
CREATE INDEX idx_sessions_started ON sessions (started_at);
