CREATE TABLE meeting_recaps (
  id INTEGER PRIMARY KEY,
  session_id INTEGER NOT NULL UNIQUE REFERENCES sessions (id),
  summary TEXT NOT NULL,
  decisions TEXT NOT NULL,
  next_actions TEXT NOT NULL,
  model TEXT NOT NULL,
  created_at INTEGER NOT NULL
) STRICT;
