CREATE TABLE memory_markers (
  key TEXT PRIMARY KEY,
  value INTEGER NOT NULL
);

CREATE TABLE self_name_evidence (
    name_key TEXT NOT NULL,
    name TEXT NOT NULL,
    window_key TEXT NOT NULL,
    kind TEXT NOT NULL,
    seen_at INTEGER NOT NULL,
    PRIMARY KEY (name_key, window_key)
);
