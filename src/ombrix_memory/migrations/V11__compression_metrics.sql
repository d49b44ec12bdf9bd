CREATE TABLE compression_metrics (
  id INTEGER PRIMARY KEY,
  ts INTEGER NOT NULL,
  query_hash TEXT NOT NULL,
  path TEXT NOT NULL CHECK (path IN ('raw', 'compressed')),
  pre_tokens INTEGER NOT NULL,
  post_tokens INTEGER NOT NULL,
  compress_ms INTEGER NOT NULL,
  assemble_ms INTEGER NOT NULL
);
CREATE INDEX idx_compression_metrics_ts ON compression_metrics (ts);
