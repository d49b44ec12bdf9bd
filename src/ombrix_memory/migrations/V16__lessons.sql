CREATE TABLE feedback_events (
    id INTEGER PRIMARY KEY,
    ts_ms INTEGER NOT NULL,
    kind TEXT NOT NULL CHECK (kind IN ('edit_before_approve', 'reject', 'approve_unchanged', 'state_resolve', 'undo')),
    action_kind TEXT,
    scope TEXT NOT NULL CHECK (scope IN ('global', 'app', 'person', 'project')),
    scope_ref TEXT,
    before_text TEXT,
    after_text TEXT
) STRICT;
CREATE INDEX idx_feedback_events_ts ON feedback_events (ts_ms);
CREATE INDEX idx_feedback_events_scope ON feedback_events (scope, scope_ref);

CREATE TABLE lessons (
    id INTEGER PRIMARY KEY,
    kind TEXT NOT NULL CHECK (kind IN ('style', 'preference', 'correction', 'pattern')),
    scope TEXT NOT NULL CHECK (scope IN ('global', 'app', 'person', 'project')),
    scope_ref TEXT,
    instruction TEXT NOT NULL,
    confidence REAL NOT NULL CHECK (confidence >= 0.0 AND confidence <= 1.0),
    evidence_count INTEGER NOT NULL DEFAULT 1,
    active INTEGER NOT NULL DEFAULT 1,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    last_evidence_at INTEGER NOT NULL
) STRICT;
CREATE INDEX idx_lessons_scope ON lessons (scope, scope_ref);
CREATE INDEX idx_lessons_active ON lessons (active, confidence);

CREATE TABLE lesson_provenance (
    lesson_id INTEGER NOT NULL REFERENCES lessons (id),
    feedback_event_id INTEGER NOT NULL REFERENCES feedback_events (id),
    PRIMARY KEY (lesson_id, feedback_event_id)
) STRICT;
