CREATE TABLE transcript_segments (
  id INTEGER PRIMARY KEY,
  session_id INTEGER NOT NULL REFERENCES sessions (id),
  ts INTEGER NOT NULL,
  speaker TEXT,
  text TEXT NOT NULL,
  origin TEXT NOT NULL,
  confidence REAL NOT NULL CHECK (confidence >= 0.0 AND confidence <= 1.0),
  created_at INTEGER NOT NULL
) STRICT;
CREATE INDEX idx_transcript_session ON transcript_segments (session_id, ts);
