CREATE TABLE cold_embeddings (
  event_id INTEGER PRIMARY KEY REFERENCES event_log (id) ON DELETE CASCADE,
  partition INTEGER NOT NULL,
  scale REAL NOT NULL,
  dim INTEGER NOT NULL,
  codes BLOB NOT NULL
) STRICT;
CREATE INDEX idx_cold_partition ON cold_embeddings (partition);
