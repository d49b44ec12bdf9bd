CREATE TABLE chat_threads (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  created_at_ms INTEGER NOT NULL,
  updated_at_ms INTEGER NOT NULL
) STRICT;

CREATE TABLE chat_messages (
  thread_id INTEGER NOT NULL REFERENCES chat_threads(id) ON DELETE CASCADE,
  pos INTEGER NOT NULL,
  role TEXT NOT NULL CHECK (role IN ('me', 'ombrix')),
  text TEXT NOT NULL,
  citations TEXT,
  ts INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (thread_id, pos)
) STRICT, WITHOUT ROWID;

CREATE TABLE chat_state (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  active_thread_id INTEGER REFERENCES chat_threads(id) ON DELETE SET NULL
) STRICT;

INSERT INTO chat_state (id, active_thread_id) VALUES (1, NULL);
