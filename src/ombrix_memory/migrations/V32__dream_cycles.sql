CREATE TABLE dream_cycles (
    cycle_id TEXT PRIMARY KEY,
    input_from_ts INTEGER NOT NULL,
    input_to_ts INTEGER NOT NULL,
    status TEXT NOT NULL CHECK (status IN ('running', 'failed', 'abandoned', 'done')),
    batch_stage TEXT NOT NULL CHECK (batch_stage IN ('pending', 'submitting', 'submitted', 'results_ready', 'local', 'abandoned', 'complete')),
    provider_batch_id TEXT,
    run_owner TEXT,
    run_generation INTEGER NOT NULL DEFAULT 0 CHECK (run_generation >= 0),
    run_lease_until INTEGER,
    failure_count INTEGER NOT NULL DEFAULT 0 CHECK (failure_count >= 0),
    coverage_carried INTEGER NOT NULL DEFAULT 0 CHECK (coverage_carried IN (0, 1)),
    snapshot_max_arrival_seq INTEGER NOT NULL,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    CHECK (input_from_ts <= input_to_ts),
    CHECK (CASE
        WHEN batch_stage IN ('submitted', 'results_ready') THEN provider_batch_id IS NOT NULL
        WHEN batch_stage IN ('abandoned', 'complete') THEN 1
        ELSE provider_batch_id IS NULL
    END),
    CHECK ((run_owner IS NULL) = (run_lease_until IS NULL))
) STRICT;
CREATE INDEX idx_dream_cycles_unfinished ON dream_cycles (status, created_at, cycle_id);

-- Event ids can be reused after a delete, so every arrival gets its own increasing number.
CREATE TABLE dream_event_arrivals (
    arrival_seq INTEGER PRIMARY KEY AUTOINCREMENT,
    event_id INTEGER NOT NULL
) STRICT;
CREATE INDEX idx_dream_event_arrivals_event ON dream_event_arrivals (event_id, arrival_seq DESC);
INSERT INTO dream_event_arrivals (event_id) SELECT id FROM event_log ORDER BY id;

CREATE TABLE dream_batch_items (
    cycle_id TEXT NOT NULL REFERENCES dream_cycles (cycle_id) ON DELETE CASCADE,
    custom_id TEXT NOT NULL,
    PRIMARY KEY (cycle_id, custom_id)
) STRICT;

CREATE TABLE dream_cycle_inputs (
    cycle_id TEXT NOT NULL REFERENCES dream_cycles (cycle_id) ON DELETE CASCADE,
    arrival_seq INTEGER NOT NULL UNIQUE,
    event_id INTEGER NOT NULL,
    event_ts INTEGER NOT NULL,
    source TEXT NOT NULL,
    content TEXT,
    disposition TEXT NOT NULL DEFAULT 'active' CHECK (disposition IN ('active', 'deleted_explicit')),
    CHECK ((disposition = 'active' AND content IS NOT NULL)
        OR (disposition = 'deleted_explicit' AND content IS NULL)),
    PRIMARY KEY (cycle_id, event_id)
) STRICT;
CREATE INDEX idx_dream_inputs_active_event ON dream_cycle_inputs (event_id, cycle_id) WHERE disposition = 'active';

CREATE TABLE dream_brief_effects (
    cycle_id TEXT PRIMARY KEY REFERENCES dream_cycles (cycle_id) ON DELETE CASCADE,
    date TEXT NOT NULL,
    notice_id INTEGER
) STRICT;

CREATE TRIGGER dream_event_arrivals_ai AFTER INSERT ON event_log BEGIN
  INSERT INTO dream_event_arrivals (event_id) VALUES (new.id);
END;
CREATE TRIGGER dream_event_arrivals_ad AFTER DELETE ON event_log BEGIN
  DELETE FROM dream_event_arrivals WHERE event_id = old.id;
END;
CREATE TRIGGER dream_cycle_inputs_pin_delete BEFORE DELETE ON event_log
WHEN EXISTS (
  SELECT 1 FROM dream_cycle_inputs AS i JOIN dream_cycles AS c ON c.cycle_id = i.cycle_id
  WHERE i.event_id = old.id AND i.disposition = 'active' AND c.status IN ('running', 'failed')
)
BEGIN
  SELECT RAISE(ABORT, 'event pinned by unfinished Dream cycle');
END;
CREATE TRIGGER dream_cycle_inputs_pin_update BEFORE UPDATE OF ts, source, content, content_hash ON event_log
WHEN EXISTS (
  SELECT 1 FROM dream_cycle_inputs AS i JOIN dream_cycles AS c ON c.cycle_id = i.cycle_id
  WHERE i.event_id = old.id AND i.disposition = 'active' AND c.status IN ('running', 'failed')
)
BEGIN
  SELECT RAISE(ABORT, 'event pinned by unfinished Dream cycle');
END;
