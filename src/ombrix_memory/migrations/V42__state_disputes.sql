-- Not STRICT, and no foreign keys: state rows can be pruned or forgotten, and a dispute whose rows are gone is simply no longer listed.
CREATE TABLE state_disputes (
    id INTEGER PRIMARY KEY,
    state_table TEXT NOT NULL,
    field TEXT NOT NULL,
    earlier_id INTEGER NOT NULL,
    later_id INTEGER NOT NULL,
    earlier_value TEXT,
    later_value TEXT,
    status TEXT NOT NULL DEFAULT 'open' CHECK (status IN ('open', 'resolved')),
    resolution TEXT CHECK (resolution IS NULL OR resolution IN ('kept_earlier', 'kept_later', 'dismissed_both', 'kept_both')),
    created_at INTEGER NOT NULL,
    resolved_at INTEGER,
    UNIQUE (state_table, field, earlier_id, later_id)
);
CREATE INDEX idx_state_disputes_open ON state_disputes (status, state_table);
CREATE INDEX idx_disputes_earlier_owner ON state_disputes (earlier_id, state_table, status);
CREATE INDEX idx_disputes_later_owner ON state_disputes (later_id, state_table, status);
