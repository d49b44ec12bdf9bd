ALTER TABLE event_log ADD COLUMN thread_key TEXT;
CREATE INDEX idx_event_log_thread ON event_log (thread_key, ts);

CREATE TABLE threads (
  id INTEGER PRIMARY KEY,
  thread_key TEXT NOT NULL UNIQUE,
  source TEXT NOT NULL,
  title TEXT,
  summary TEXT,
  participants TEXT,
  project_id INTEGER REFERENCES projects (id),
  first_activity_at INTEGER NOT NULL,
  last_activity_at INTEGER NOT NULL,
  event_count INTEGER NOT NULL DEFAULT 0,
  salience REAL NOT NULL DEFAULT 0.0,
  confidence REAL NOT NULL CHECK (confidence >= 0.0 AND confidence <= 1.0),
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
) STRICT;
CREATE INDEX idx_threads_last_activity ON threads (last_activity_at);
CREATE INDEX idx_threads_salience ON threads (salience);
