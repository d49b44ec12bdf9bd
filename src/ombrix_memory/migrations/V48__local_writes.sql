CREATE TABLE local_writes (
  id INTEGER PRIMARY KEY,
  kind TEXT NOT NULL DEFAULT 'local_write' CHECK (kind IN ('local_write')),
  source TEXT NOT NULL CHECK (source IN ('meeting_recap')),
  source_id INTEGER NOT NULL,
  include_transcript INTEGER NOT NULL DEFAULT 0,
  format TEXT NOT NULL CHECK (format IN ('md', 'csv')),
  folder TEXT NOT NULL,
  name TEXT NOT NULL,
  origin TEXT NOT NULL CHECK (origin IN ('ui', 'api')),
  status TEXT NOT NULL CHECK (status IN ('awaiting_confirm', 'writing', 'written', 'cancelled', 'failed')),
  path TEXT,
  bytes INTEGER,
  content_xxh64 TEXT,
  error TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
) STRICT;

CREATE INDEX idx_local_writes_status ON local_writes (status, id);
