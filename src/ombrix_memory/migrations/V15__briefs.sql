CREATE TABLE briefs (
    date TEXT PRIMARY KEY,
    payload TEXT NOT NULL,
    generated INTEGER NOT NULL,
    built_at INTEGER NOT NULL,
    prev_digest TEXT
) STRICT;
