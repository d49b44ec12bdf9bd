CREATE TABLE relay_attempts (
  fingerprint TEXT PRIMARY KEY,
  request_id TEXT NOT NULL UNIQUE,
  provider_id TEXT,
  finished INTEGER NOT NULL DEFAULT 0 CHECK (finished IN (0,1))
) STRICT;
