CREATE TABLE event_log (
  id INTEGER PRIMARY KEY,
  ts INTEGER NOT NULL,
  source TEXT NOT NULL,
  kind TEXT NOT NULL,
  app_bundle_id TEXT,
  window_title TEXT,
  content TEXT NOT NULL,
  content_hash TEXT NOT NULL,
  last_seen_at INTEGER NOT NULL,
  dwell_ms INTEGER NOT NULL DEFAULT 0,
  display_id INTEGER,
  window_bounds TEXT,
  window_pose TEXT,
  gaze_target TEXT
) STRICT;
CREATE INDEX idx_event_log_ts ON event_log (ts);
CREATE INDEX idx_event_log_source ON event_log (source);
CREATE INDEX idx_event_log_content_hash ON event_log (content_hash);
CREATE VIRTUAL TABLE event_fts USING fts5(
  content,
  window_title,
  content = 'event_log',
  content_rowid = 'id',
  tokenize = 'trigram'
);

CREATE TABLE people (
  id INTEGER PRIMARY KEY,
  display_name TEXT NOT NULL,
  aliases TEXT,
  emails TEXT,
  handles TEXT,
  relationship_summary TEXT,
  last_interaction_at INTEGER,
  interaction_channel TEXT,
  pending_from_me TEXT,
  pending_from_them TEXT,
  confidence REAL NOT NULL CHECK (confidence >= 0.0 AND confidence <= 1.0),
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  last_evidence_at INTEGER NOT NULL
) STRICT;

CREATE TABLE projects (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('active', 'waiting', 'paused', 'done')),
  summary TEXT,
  participants TEXT,
  sources TEXT,
  last_activity_at INTEGER,
  confidence REAL NOT NULL CHECK (confidence >= 0.0 AND confidence <= 1.0),
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  last_evidence_at INTEGER NOT NULL
) STRICT;

CREATE TABLE commitments (
  id INTEGER PRIMARY KEY,
  direction TEXT NOT NULL CHECK (direction IN ('mine', 'theirs')),
  counterparty_id INTEGER REFERENCES people (id),
  description TEXT NOT NULL,
  due_at INTEGER,
  status TEXT NOT NULL CHECK (status IN ('open', 'done', 'overdue', 'cancelled')),
  project_id INTEGER REFERENCES projects (id),
  confidence REAL NOT NULL CHECK (confidence >= 0.0 AND confidence <= 1.0),
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  last_evidence_at INTEGER NOT NULL
) STRICT;

CREATE TABLE open_loops (
  id INTEGER PRIMARY KEY,
  kind TEXT NOT NULL CHECK (kind IN ('reply_needed', 'waiting_on_them', 'review_pending', 'decision_pending', 'follow_up', 'other')),
  description TEXT NOT NULL,
  counterparty_id INTEGER REFERENCES people (id),
  project_id INTEGER REFERENCES projects (id),
  opened_at INTEGER NOT NULL,
  staleness_days INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL CHECK (status IN ('open', 'closed')),
  confidence REAL NOT NULL CHECK (confidence >= 0.0 AND confidence <= 1.0),
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  last_evidence_at INTEGER NOT NULL
) STRICT;

-- The owner is polymorphic (state_table, state_id), so only the event is a foreign key.
CREATE TABLE state_provenance (
  id INTEGER PRIMARY KEY,
  state_table TEXT NOT NULL CHECK (state_table IN ('people', 'projects', 'commitments', 'open_loops')),
  state_id INTEGER NOT NULL,
  event_id INTEGER NOT NULL REFERENCES event_log (id),
  weight REAL NOT NULL DEFAULT 1.0
) STRICT;

CREATE INDEX idx_state_provenance ON state_provenance (state_table, state_id);
CREATE INDEX idx_state_provenance_event ON state_provenance (event_id);

-- Every outbound transfer is recorded here before its bytes leave.
CREATE TABLE traceability_log (
    id INTEGER PRIMARY KEY,
    ts INTEGER NOT NULL,
    route TEXT NOT NULL CHECK (route IN ('batch_api', 'messages_api', 'mcp', 'composio', 'billing')),
    purpose TEXT NOT NULL,
    destination TEXT NOT NULL,
    chunk_bytes INTEGER NOT NULL,
    chunk_xxh64 TEXT NOT NULL,
    third_party INTEGER NOT NULL DEFAULT 0
) STRICT;
CREATE INDEX idx_traceability_ts ON traceability_log (ts);

CREATE TRIGGER event_log_ai AFTER INSERT ON event_log BEGIN
  INSERT INTO event_fts (rowid, content, window_title) VALUES (new.id, new.content, new.window_title);
END;
CREATE TRIGGER event_log_ad AFTER DELETE ON event_log BEGIN
  INSERT INTO event_fts (event_fts, rowid, content, window_title) VALUES ('delete', old.id, old.content, old.window_title);
END;
CREATE TRIGGER event_log_au AFTER UPDATE ON event_log BEGIN
  INSERT INTO event_fts (event_fts, rowid, content, window_title) VALUES ('delete', old.id, old.content, old.window_title);
  INSERT INTO event_fts (rowid, content, window_title) VALUES (new.id, new.content, new.window_title);
END;
