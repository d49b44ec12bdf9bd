CREATE TABLE dream_consolidation_contexts (
    cycle_id TEXT PRIMARY KEY REFERENCES dream_cycles (cycle_id) ON DELETE CASCADE,
    manifest_json TEXT NOT NULL CHECK (length(CAST(manifest_json AS BLOB)) <= 4194304),
    roster TEXT CHECK (roster IS NULL OR length(CAST(roster AS BLOB)) <= 65536),
    owners_json TEXT CHECK (owners_json IS NULL OR length(CAST(owners_json AS BLOB)) <= 65536),
    invalidated INTEGER NOT NULL DEFAULT 0 CHECK (invalidated IN (0, 1)),
    applied INTEGER NOT NULL DEFAULT 0 CHECK (applied IN (0, 1)),
    CHECK ((invalidated = 0 AND applied = 0 AND roster IS NOT NULL AND owners_json IS NOT NULL)
        OR ((invalidated = 1 OR applied = 1) AND roster IS NULL AND owners_json IS NULL))
) STRICT;

CREATE TABLE dream_consolidation_context_events (
    cycle_id TEXT NOT NULL REFERENCES dream_consolidation_contexts (cycle_id) ON DELETE CASCADE,
    event_id INTEGER NOT NULL,
    PRIMARY KEY (cycle_id, event_id)
) STRICT;
CREATE INDEX dream_consolidation_context_events_event ON dream_consolidation_context_events (event_id);

CREATE TABLE dream_consolidation_context_states (
    cycle_id TEXT NOT NULL REFERENCES dream_consolidation_contexts (cycle_id) ON DELETE CASCADE,
    state_table TEXT NOT NULL CHECK (state_table IN ('people', 'projects')),
    state_id INTEGER NOT NULL,
    PRIMARY KEY (cycle_id, state_table, state_id)
) STRICT;
CREATE INDEX dream_consolidation_context_states_state ON dream_consolidation_context_states (state_table, state_id);

-- Cycles frozen before contexts were recorded never had one: a retry must not build a fresh roster for them.
INSERT INTO dream_consolidation_contexts (cycle_id, manifest_json, roster, owners_json, invalidated, applied)
SELECT cycle_id, '{"legacy":true}', NULL, NULL, 1, 0
  FROM dream_cycles
 WHERE status IN ('running', 'failed')
   AND batch_stage IN ('pending', 'submitting', 'submitted', 'results_ready');

CREATE TRIGGER dream_context_event_deleted AFTER DELETE ON event_log BEGIN
  UPDATE dream_consolidation_contexts
  SET invalidated = 1, roster = NULL, owners_json = NULL
  WHERE cycle_id IN (SELECT e.cycle_id FROM dream_consolidation_context_events AS e WHERE e.event_id = old.id);
END;

-- A deleted source erases the copied roster at once; only a tombstone stays.
CREATE TRIGGER dream_context_person_deleted AFTER DELETE ON people
BEGIN
  UPDATE dream_consolidation_contexts SET invalidated = 1, roster = NULL, owners_json = NULL
  WHERE cycle_id IN (SELECT cycle_id FROM dream_consolidation_context_states WHERE state_table = 'people' AND state_id = old.id);
END;

CREATE TRIGGER dream_context_project_deleted AFTER DELETE ON projects
BEGIN
  UPDATE dream_consolidation_contexts SET invalidated = 1, roster = NULL, owners_json = NULL
  WHERE cycle_id IN (SELECT cycle_id FROM dream_consolidation_context_states WHERE state_table = 'projects' AND state_id = old.id);
END;

CREATE TRIGGER dream_context_provenance_deleted AFTER DELETE ON state_provenance
BEGIN
  UPDATE dream_consolidation_contexts SET invalidated = 1, roster = NULL, owners_json = NULL
  WHERE cycle_id IN (SELECT cycle_id FROM dream_consolidation_context_states WHERE state_table = old.state_table AND state_id = old.state_id);
END;

CREATE TRIGGER dream_context_cycle_finished AFTER UPDATE OF status ON dream_cycles
WHEN NEW.status IN ('done', 'abandoned')
BEGIN
    DELETE FROM dream_consolidation_contexts WHERE cycle_id = NEW.cycle_id;
END;
