CREATE TABLE session_notes (
  id INTEGER PRIMARY KEY,
  session_id INTEGER NOT NULL UNIQUE REFERENCES sessions (id),
  body TEXT NOT NULL,
  updated_at INTEGER NOT NULL
) STRICT;
