CREATE TABLE offer_impressions (
    id INTEGER PRIMARY KEY,
    ts_ms INTEGER NOT NULL,
    action_kind TEXT NOT NULL,
    surface TEXT NOT NULL CHECK (surface IN ('notch', 'option_key', 'chat', 'recap', 'api')),
    rank INTEGER,
    context_app TEXT
) STRICT;
CREATE INDEX idx_offer_impressions_kind_ts ON offer_impressions (action_kind, ts_ms);
CREATE INDEX idx_offer_impressions_ts ON offer_impressions (ts_ms);

-- scope_ref is never NULL so that the unique key also matches global rows.
CREATE TABLE work_patterns (
    id INTEGER PRIMARY KEY,
    kind TEXT NOT NULL CHECK (kind IN ('activity', 'focus', 'rhythm', 'avoid')),
    key TEXT NOT NULL,
    scope TEXT NOT NULL CHECK (scope IN ('global', 'app', 'band')),
    scope_ref TEXT NOT NULL DEFAULT '',
    count_7d INTEGER NOT NULL DEFAULT 0,
    count_30d INTEGER NOT NULL DEFAULT 0,
    trend REAL NOT NULL DEFAULT 0.0,
    confidence REAL NOT NULL CHECK (confidence >= 0.0 AND confidence <= 1.0),
    active INTEGER NOT NULL DEFAULT 1,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    last_seen_at INTEGER NOT NULL,
    UNIQUE (kind, key, scope, scope_ref)
) STRICT;
CREATE INDEX idx_work_patterns_kind ON work_patterns (kind, active);
