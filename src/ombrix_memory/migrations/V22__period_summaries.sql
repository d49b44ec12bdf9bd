CREATE TABLE period_summaries (
    id INTEGER PRIMARY KEY,
    level TEXT NOT NULL CHECK (level IN ('hour', 'day', 'week', 'month')),
    period_start_ms INTEGER NOT NULL,
    period_end_ms INTEGER NOT NULL,
    title TEXT NOT NULL,
    content TEXT NOT NULL,
    generation_mode TEXT NOT NULL CHECK (generation_mode IN ('extractive', 'model')),
    generation_model TEXT,
    generated INTEGER NOT NULL CHECK (generated IN (0, 1)),
    content_digest TEXT NOT NULL,
    is_dirty INTEGER NOT NULL DEFAULT 0 CHECK (is_dirty IN (0, 1)),
    dirty_at_ms INTEGER,
    generated_at_ms INTEGER NOT NULL,
    created_at_ms INTEGER NOT NULL,
    updated_at_ms INTEGER NOT NULL,
    CHECK (period_start_ms < period_end_ms),
    CHECK ((generation_mode = 'model' AND generation_model IS NOT NULL AND generated = 1)
        OR (generation_mode = 'extractive' AND generation_model IS NULL AND generated = 0)),
    UNIQUE (level, period_start_ms, period_end_ms)
) STRICT;
CREATE INDEX idx_period_summaries_dirty ON period_summaries (is_dirty, level, period_start_ms, period_end_ms);

CREATE TABLE period_summary_shard_runs (
    id INTEGER PRIMARY KEY,
    level TEXT NOT NULL CHECK (level IN ('hour', 'day', 'week', 'month')),
    period_start_ms INTEGER NOT NULL,
    period_end_ms INTEGER NOT NULL,
    state TEXT NOT NULL CHECK (state IN ('pending', 'running', 'done', 'failed')),
    attempts INTEGER NOT NULL DEFAULT 0 CHECK (attempts >= 0),
    failure_class TEXT CHECK (failure_class IN ('validation', 'storage')),
    updated_at_ms INTEGER NOT NULL,
    CHECK (period_start_ms < period_end_ms),
    UNIQUE (level, period_start_ms, period_end_ms)
) STRICT;
CREATE INDEX idx_period_summary_shard_runs_resume ON period_summary_shard_runs (state, level, period_start_ms, period_end_ms);

CREATE TABLE period_summary_event_provenance (
    summary_id INTEGER NOT NULL REFERENCES period_summaries (id) ON DELETE CASCADE,
    event_id INTEGER NOT NULL REFERENCES event_log (id) ON DELETE CASCADE,
    weight REAL NOT NULL DEFAULT 1.0 CHECK (weight > 0 AND weight <= 1),
    PRIMARY KEY (summary_id, event_id)
) WITHOUT ROWID, STRICT;

CREATE TABLE period_summary_child_provenance (
    summary_id INTEGER NOT NULL REFERENCES period_summaries (id) ON DELETE CASCADE,
    child_summary_id INTEGER NOT NULL REFERENCES period_summaries (id) ON DELETE CASCADE,
    weight REAL NOT NULL DEFAULT 1.0 CHECK (weight > 0 AND weight <= 1),
    CHECK (summary_id <> child_summary_id),
    PRIMARY KEY (summary_id, child_summary_id)
) WITHOUT ROWID, STRICT;
CREATE INDEX idx_period_children_by_child ON period_summary_child_provenance (child_summary_id, summary_id);

CREATE TRIGGER period_summary_event_log_ai AFTER INSERT ON event_log BEGIN
  UPDATE period_summaries
  SET is_dirty = 1, dirty_at_ms = CAST(strftime('%s','now') AS INTEGER) * 1000
  WHERE period_start_ms <= new.ts AND period_end_ms > new.ts;
  UPDATE period_summary_shard_runs
  SET state = 'pending', failure_class = NULL, updated_at_ms = CAST(strftime('%s','now') AS INTEGER) * 1000
  WHERE period_start_ms <= new.ts AND period_end_ms > new.ts;
END;
CREATE TRIGGER period_summary_event_log_bu BEFORE UPDATE ON event_log BEGIN
  UPDATE period_summaries
  SET is_dirty = 1, dirty_at_ms = CAST(strftime('%s','now') AS INTEGER) * 1000
  WHERE (period_start_ms <= old.ts AND period_end_ms > old.ts)
     OR (period_start_ms <= new.ts AND period_end_ms > new.ts);
  UPDATE period_summary_shard_runs
  SET state = 'pending', failure_class = NULL, updated_at_ms = CAST(strftime('%s','now') AS INTEGER) * 1000
  WHERE (period_start_ms <= old.ts AND period_end_ms > old.ts)
     OR (period_start_ms <= new.ts AND period_end_ms > new.ts);
END;
CREATE TRIGGER period_summary_event_log_bd BEFORE DELETE ON event_log BEGIN
  UPDATE period_summaries
  SET is_dirty = 1, dirty_at_ms = CAST(strftime('%s','now') AS INTEGER) * 1000
  WHERE period_start_ms <= old.ts AND period_end_ms > old.ts;
  UPDATE period_summary_shard_runs
  SET state = 'pending', failure_class = NULL, updated_at_ms = CAST(strftime('%s','now') AS INTEGER) * 1000
  WHERE period_start_ms <= old.ts AND period_end_ms > old.ts;
END;

-- A re-saved or dirtied child makes the summaries that cited it stale, and queues their windows again.
CREATE TRIGGER period_summary_child_au AFTER UPDATE OF content_digest, is_dirty ON period_summaries
BEGIN
    UPDATE period_summaries
       SET is_dirty = 1, dirty_at_ms = NEW.updated_at_ms
     WHERE id <> NEW.id
       AND id IN (SELECT summary_id FROM period_summary_child_provenance WHERE child_summary_id = NEW.id);
    UPDATE period_summary_shard_runs
       SET state = 'pending', failure_class = NULL, updated_at_ms = NEW.updated_at_ms
     WHERE EXISTS (
        SELECT 1
          FROM period_summary_child_provenance c
          JOIN period_summaries p ON p.id = c.summary_id
         WHERE c.child_summary_id = NEW.id
           AND p.id <> NEW.id
           AND p.level = period_summary_shard_runs.level
           AND p.period_start_ms = period_summary_shard_runs.period_start_ms
           AND p.period_end_ms = period_summary_shard_runs.period_end_ms);
END;
