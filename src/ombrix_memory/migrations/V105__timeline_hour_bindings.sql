CREATE TABLE timeline_hour_bindings (
    summary_id INTEGER PRIMARY KEY REFERENCES period_summaries (id) ON DELETE CASCADE,
    owner_digest TEXT NOT NULL CHECK (length(owner_digest) = 64),
    event_ids_json TEXT NOT NULL CHECK (length(CAST(event_ids_json AS BLOB)) <= 65536),
    source_digest TEXT NOT NULL CHECK (length(source_digest) = 64),
    body_digest TEXT NOT NULL CHECK (length(body_digest) = 64)
) STRICT;

CREATE TABLE timeline_day_bindings (
    period_start_ms INTEGER NOT NULL,
    period_end_ms INTEGER NOT NULL,
    owner_digest TEXT NOT NULL CHECK (length(owner_digest) = 64),
    input_digest TEXT NOT NULL CHECK (length(input_digest) <= 128),
    source_digest TEXT NOT NULL CHECK (length(source_digest) = 64),
    body_digest TEXT NOT NULL CHECK (length(body_digest) = 64),
    PRIMARY KEY (period_start_ms, period_end_ms),
    FOREIGN KEY (period_start_ms, period_end_ms)
        REFERENCES timeline_day_summaries (period_start_ms, period_end_ms) ON DELETE CASCADE
) STRICT;

CREATE TABLE timeline_review_claims (
    purpose TEXT NOT NULL CHECK (purpose IN ('hour_summary', 'day_summary')),
    period_start_ms INTEGER NOT NULL,
    owner_digest TEXT NOT NULL CHECK (length(owner_digest) = 64),
    input_digest TEXT NOT NULL CHECK (length(input_digest) = 64),
    state TEXT NOT NULL CHECK (state IN ('generating', 'complete')),
    PRIMARY KEY (purpose, period_start_ms, owner_digest, input_digest)
) STRICT;

-- A cached day is derived from its hours: any change to a summary overlapping it drops the day and the hour's seal.
CREATE TRIGGER timeline_hour_binding_changed AFTER UPDATE OF content, is_dirty ON period_summaries
BEGIN
    DELETE FROM timeline_hour_bindings WHERE summary_id = NEW.id;
    DELETE FROM timeline_day_summaries
     WHERE period_start_ms < NEW.period_end_ms AND period_end_ms > NEW.period_start_ms;
END;

CREATE TRIGGER timeline_hour_binding_deleted AFTER DELETE ON period_summaries
BEGIN
    DELETE FROM timeline_day_summaries
     WHERE period_start_ms < OLD.period_end_ms AND period_end_ms > OLD.period_start_ms;
END;
