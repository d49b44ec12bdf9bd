CREATE TABLE dream_result_collections (
    cycle_id TEXT PRIMARY KEY REFERENCES dream_cycles (cycle_id) ON DELETE CASCADE,
    provider_id TEXT NOT NULL CHECK (length(CAST(provider_id AS BLOB)) BETWEEN 1 AND 4096),
    binding_digest TEXT NOT NULL CHECK (length(binding_digest) = 64 AND binding_digest NOT GLOB '*[^0-9a-f]*'),
    context_digest TEXT NOT NULL CHECK (length(context_digest) = 64 AND context_digest NOT GLOB '*[^0-9a-f]*'),
    count INTEGER NOT NULL DEFAULT 0 CHECK (count BETWEEN 0 AND 1000),
    digest TEXT NOT NULL DEFAULT '' CHECK (digest = '' OR (length(digest) = 64 AND digest NOT GLOB '*[^0-9a-f]*')),
    complete INTEGER NOT NULL DEFAULT 0 CHECK (complete IN (0, 1)),
    acknowledged INTEGER NOT NULL DEFAULT 0 CHECK (acknowledged IN (0, 1)),
    invalidated INTEGER NOT NULL DEFAULT 0 CHECK (invalidated IN (0, 1)),
    consumed INTEGER NOT NULL DEFAULT 0 CHECK (consumed IN (0, 1)),
    applying INTEGER NOT NULL DEFAULT 0 CHECK (applying IN (0, 1)),
    applying_owner TEXT,
    applying_generation INTEGER,
    CHECK (complete = 0 OR length(digest) = 64),
    CHECK (acknowledged = 0 OR complete = 1),
    CHECK (consumed = 0 OR (complete = 1 AND applying = 0)),
    CHECK ((applying = 0 AND applying_owner IS NULL AND applying_generation IS NULL)
        OR (applying = 1 AND complete = 1 AND applying_owner IS NOT NULL AND applying_generation IS NOT NULL))
) STRICT;

CREATE TABLE dream_result_items (
    cycle_id TEXT NOT NULL REFERENCES dream_result_collections (cycle_id) ON DELETE CASCADE,
    ordinal INTEGER NOT NULL CHECK (ordinal BETWEEN 0 AND 999),
    custom_id TEXT NOT NULL CHECK (length(CAST(custom_id AS BLOB)) BETWEEN 1 AND 4096),
    text TEXT,
    error TEXT,
    PRIMARY KEY (cycle_id, ordinal),
    UNIQUE (cycle_id, custom_id),
    CHECK ((text IS NULL) <> (error IS NULL)),
    CHECK (length(CAST(custom_id AS BLOB)) + coalesce(length(CAST(text AS BLOB)), 0) + coalesce(length(CAST(error AS BLOB)), 0) <= 1048576)
) STRICT;

CREATE TRIGGER dream_result_event_changed
BEFORE UPDATE OF id, ts, source, kind, app_bundle_id, window_title, thread_key, session_id, content_hash, content ON event_log
WHEN old.id IS NOT new.id OR old.ts IS NOT new.ts OR old.source IS NOT new.source OR old.kind IS NOT new.kind
  OR old.app_bundle_id IS NOT new.app_bundle_id OR old.window_title IS NOT new.window_title
  OR old.thread_key IS NOT new.thread_key OR old.session_id IS NOT new.session_id
  OR old.content_hash IS NOT new.content_hash OR old.content IS NOT new.content
BEGIN
  UPDATE dream_result_collections
  SET invalidated = 1
  WHERE applying = 0
    AND (cycle_id IN (SELECT i.cycle_id FROM dream_cycle_inputs AS i WHERE i.event_id = old.id)
      OR cycle_id IN (SELECT e.cycle_id FROM dream_consolidation_context_events AS e WHERE e.event_id = old.id));
  DELETE FROM dream_result_items
  WHERE cycle_id IN (SELECT c.cycle_id FROM dream_result_collections AS c WHERE c.invalidated = 1 AND c.applying = 0);
END;
CREATE TRIGGER dream_result_event_deleted BEFORE DELETE ON event_log BEGIN
  UPDATE dream_result_collections
  SET invalidated = 1
  WHERE applying = 0
    AND (cycle_id IN (SELECT i.cycle_id FROM dream_cycle_inputs AS i WHERE i.event_id = old.id)
      OR cycle_id IN (SELECT e.cycle_id FROM dream_consolidation_context_events AS e WHERE e.event_id = old.id));
  DELETE FROM dream_result_items
  WHERE cycle_id IN (SELECT c.cycle_id FROM dream_result_collections AS c WHERE c.invalidated = 1 AND c.applying = 0);
END;

-- Staged results built from a person, project or evidence link that changed must not be applied.
CREATE TRIGGER dream_result_people_changed BEFORE UPDATE ON people
BEGIN
  UPDATE dream_result_collections SET invalidated = 1
  WHERE applying = 0
    AND cycle_id IN (SELECT cycle_id FROM dream_consolidation_context_states WHERE state_table = 'people' AND state_id = old.id);
  DELETE FROM dream_result_items
  WHERE cycle_id IN (SELECT cycle_id FROM dream_result_collections WHERE invalidated = 1 AND applying = 0);
END;

CREATE TRIGGER dream_result_people_deleted BEFORE DELETE ON people
BEGIN
  UPDATE dream_result_collections SET invalidated = 1
  WHERE applying = 0
    AND cycle_id IN (SELECT cycle_id FROM dream_consolidation_context_states WHERE state_table = 'people' AND state_id = old.id);
  DELETE FROM dream_result_items
  WHERE cycle_id IN (SELECT cycle_id FROM dream_result_collections WHERE invalidated = 1 AND applying = 0);
END;

CREATE TRIGGER dream_result_projects_changed BEFORE UPDATE ON projects
BEGIN
  UPDATE dream_result_collections SET invalidated = 1
  WHERE applying = 0
    AND cycle_id IN (SELECT cycle_id FROM dream_consolidation_context_states WHERE state_table = 'projects' AND state_id = old.id);
  DELETE FROM dream_result_items
  WHERE cycle_id IN (SELECT cycle_id FROM dream_result_collections WHERE invalidated = 1 AND applying = 0);
END;

CREATE TRIGGER dream_result_projects_deleted BEFORE DELETE ON projects
BEGIN
  UPDATE dream_result_collections SET invalidated = 1
  WHERE applying = 0
    AND cycle_id IN (SELECT cycle_id FROM dream_consolidation_context_states WHERE state_table = 'projects' AND state_id = old.id);
  DELETE FROM dream_result_items
  WHERE cycle_id IN (SELECT cycle_id FROM dream_result_collections WHERE invalidated = 1 AND applying = 0);
END;

CREATE TRIGGER dream_result_provenance_inserted BEFORE INSERT ON state_provenance
BEGIN
  UPDATE dream_result_collections SET invalidated = 1
  WHERE applying = 0
    AND cycle_id IN (SELECT cycle_id FROM dream_consolidation_context_states WHERE state_table = new.state_table AND state_id = new.state_id);
  DELETE FROM dream_result_items
  WHERE cycle_id IN (SELECT cycle_id FROM dream_result_collections WHERE invalidated = 1 AND applying = 0);
END;

CREATE TRIGGER dream_result_provenance_changed BEFORE UPDATE ON state_provenance
BEGIN
  UPDATE dream_result_collections SET invalidated = 1
  WHERE applying = 0
    AND cycle_id IN (SELECT cycle_id FROM dream_consolidation_context_states WHERE (state_table = old.state_table AND state_id = old.state_id) OR (state_table = new.state_table AND state_id = new.state_id));
  DELETE FROM dream_result_items
  WHERE cycle_id IN (SELECT cycle_id FROM dream_result_collections WHERE invalidated = 1 AND applying = 0);
END;

CREATE TRIGGER dream_result_provenance_deleted BEFORE DELETE ON state_provenance
BEGIN
  UPDATE dream_result_collections SET invalidated = 1
  WHERE applying = 0
    AND cycle_id IN (SELECT cycle_id FROM dream_consolidation_context_states WHERE state_table = old.state_table AND state_id = old.state_id);
  DELETE FROM dream_result_items
  WHERE cycle_id IN (SELECT cycle_id FROM dream_result_collections WHERE invalidated = 1 AND applying = 0);
END;

-- Staged results are appended in order, only for custom ids the batch expects, and never rewritten.
CREATE TRIGGER dream_result_items_append BEFORE INSERT ON dream_result_items
WHEN NOT EXISTS (
        SELECT 1 FROM dream_result_collections c
         WHERE c.cycle_id = NEW.cycle_id
           AND c.invalidated = 0 AND c.complete = 0 AND c.consumed = 0 AND c.applying = 0
           AND c.count = NEW.ordinal AND c.count < 1000)
  OR NOT EXISTS (
        SELECT 1 FROM dream_batch_items b
         WHERE b.cycle_id = NEW.cycle_id AND b.custom_id = NEW.custom_id)
BEGIN
    SELECT RAISE(ABORT, 'invalid Dream result item');
END;

CREATE TRIGGER dream_result_items_count AFTER INSERT ON dream_result_items
BEGIN
    UPDATE dream_result_collections SET count = count + 1 WHERE cycle_id = NEW.cycle_id;
END;

CREATE TRIGGER dream_result_items_immutable BEFORE UPDATE ON dream_result_items
BEGIN
    SELECT RAISE(ABORT, 'staged Dream result is immutable');
END;

-- Staged results are only valid for the exact sources they were computed from: any change to those
-- sources invalidates them and erases the raw bodies, unless the collection is being applied.
CREATE TRIGGER dream_result_input_changed BEFORE UPDATE ON dream_cycle_inputs
BEGIN
    UPDATE dream_result_collections SET invalidated = 1 WHERE cycle_id IN (OLD.cycle_id) AND applying = 0;
    DELETE FROM dream_result_items
     WHERE cycle_id IN (SELECT cycle_id FROM dream_result_collections WHERE invalidated = 1 AND applying = 0);
END;

CREATE TRIGGER dream_result_input_deleted BEFORE DELETE ON dream_cycle_inputs
BEGIN
    UPDATE dream_result_collections SET invalidated = 1 WHERE cycle_id IN (OLD.cycle_id) AND applying = 0;
    DELETE FROM dream_result_items
     WHERE cycle_id IN (SELECT cycle_id FROM dream_result_collections WHERE invalidated = 1 AND applying = 0);
END;

CREATE TRIGGER dream_result_expected_inserted BEFORE INSERT ON dream_batch_items
BEGIN
    UPDATE dream_result_collections SET invalidated = 1 WHERE cycle_id IN (NEW.cycle_id) AND applying = 0;
    DELETE FROM dream_result_items
     WHERE cycle_id IN (SELECT cycle_id FROM dream_result_collections WHERE invalidated = 1 AND applying = 0);
END;

CREATE TRIGGER dream_result_expected_changed BEFORE UPDATE ON dream_batch_items
BEGIN
    UPDATE dream_result_collections SET invalidated = 1 WHERE cycle_id IN (OLD.cycle_id) AND applying = 0;
    DELETE FROM dream_result_items
     WHERE cycle_id IN (SELECT cycle_id FROM dream_result_collections WHERE invalidated = 1 AND applying = 0);
END;

CREATE TRIGGER dream_result_expected_deleted BEFORE DELETE ON dream_batch_items
BEGIN
    UPDATE dream_result_collections SET invalidated = 1 WHERE cycle_id IN (OLD.cycle_id) AND applying = 0;
    DELETE FROM dream_result_items
     WHERE cycle_id IN (SELECT cycle_id FROM dream_result_collections WHERE invalidated = 1 AND applying = 0);
END;

CREATE TRIGGER dream_result_context_invalidated AFTER UPDATE OF manifest_json, invalidated ON dream_consolidation_contexts
WHEN (NEW.invalidated = 1 AND OLD.invalidated = 0) OR NEW.manifest_json IS NOT OLD.manifest_json
BEGIN
    UPDATE dream_result_collections SET invalidated = 1 WHERE cycle_id IN (NEW.cycle_id) AND applying = 0;
    DELETE FROM dream_result_items
     WHERE cycle_id IN (SELECT cycle_id FROM dream_result_collections WHERE invalidated = 1 AND applying = 0);
END;

CREATE TRIGGER dream_result_context_deleted BEFORE DELETE ON dream_consolidation_contexts
BEGIN
    UPDATE dream_result_collections SET invalidated = 1 WHERE cycle_id IN (OLD.cycle_id) AND applying = 0;
    DELETE FROM dream_result_items
     WHERE cycle_id IN (SELECT cycle_id FROM dream_result_collections WHERE invalidated = 1 AND applying = 0);
END;

CREATE TRIGGER dream_result_context_payload_changed BEFORE UPDATE OF roster, owners_json ON dream_consolidation_contexts
WHEN NEW.applied = 0 AND (NEW.roster IS NOT OLD.roster OR NEW.owners_json IS NOT OLD.owners_json)
BEGIN
    UPDATE dream_result_collections SET invalidated = 1 WHERE cycle_id IN (OLD.cycle_id) AND applying = 0;
    DELETE FROM dream_result_items
     WHERE cycle_id IN (SELECT cycle_id FROM dream_result_collections WHERE invalidated = 1 AND applying = 0);
END;

CREATE TRIGGER dream_result_context_eventlinks_inserted BEFORE INSERT ON dream_consolidation_context_events
BEGIN
    UPDATE dream_result_collections SET invalidated = 1 WHERE cycle_id IN (NEW.cycle_id) AND applying = 0;
    DELETE FROM dream_result_items
     WHERE cycle_id IN (SELECT cycle_id FROM dream_result_collections WHERE invalidated = 1 AND applying = 0);
END;

CREATE TRIGGER dream_result_context_eventlinks_changed BEFORE UPDATE ON dream_consolidation_context_events
BEGIN
    UPDATE dream_result_collections SET invalidated = 1 WHERE cycle_id IN (OLD.cycle_id, NEW.cycle_id) AND applying = 0;
    DELETE FROM dream_result_items
     WHERE cycle_id IN (SELECT cycle_id FROM dream_result_collections WHERE invalidated = 1 AND applying = 0);
END;

CREATE TRIGGER dream_result_context_eventlinks_deleted BEFORE DELETE ON dream_consolidation_context_events
BEGIN
    UPDATE dream_result_collections SET invalidated = 1 WHERE cycle_id IN (OLD.cycle_id) AND applying = 0;
    DELETE FROM dream_result_items
     WHERE cycle_id IN (SELECT cycle_id FROM dream_result_collections WHERE invalidated = 1 AND applying = 0);
END;

CREATE TRIGGER dream_result_context_statelinks_inserted BEFORE INSERT ON dream_consolidation_context_states
BEGIN
    UPDATE dream_result_collections SET invalidated = 1 WHERE cycle_id IN (NEW.cycle_id) AND applying = 0;
    DELETE FROM dream_result_items
     WHERE cycle_id IN (SELECT cycle_id FROM dream_result_collections WHERE invalidated = 1 AND applying = 0);
END;

CREATE TRIGGER dream_result_context_statelinks_changed BEFORE UPDATE ON dream_consolidation_context_states
BEGIN
    UPDATE dream_result_collections SET invalidated = 1 WHERE cycle_id IN (OLD.cycle_id, NEW.cycle_id) AND applying = 0;
    DELETE FROM dream_result_items
     WHERE cycle_id IN (SELECT cycle_id FROM dream_result_collections WHERE invalidated = 1 AND applying = 0);
END;

CREATE TRIGGER dream_result_context_statelinks_deleted BEFORE DELETE ON dream_consolidation_context_states
BEGIN
    UPDATE dream_result_collections SET invalidated = 1 WHERE cycle_id IN (OLD.cycle_id) AND applying = 0;
    DELETE FROM dream_result_items
     WHERE cycle_id IN (SELECT cycle_id FROM dream_result_collections WHERE invalidated = 1 AND applying = 0);
END;

CREATE TRIGGER dream_result_cycle_identity_changed BEFORE UPDATE OF provider_batch_id, input_from_ts, input_to_ts, snapshot_max_arrival_seq ON dream_cycles
WHEN NEW.provider_batch_id IS NOT OLD.provider_batch_id
  OR NEW.input_from_ts IS NOT OLD.input_from_ts
  OR NEW.input_to_ts IS NOT OLD.input_to_ts
  OR NEW.snapshot_max_arrival_seq IS NOT OLD.snapshot_max_arrival_seq
BEGIN
    UPDATE dream_result_collections SET invalidated = 1 WHERE cycle_id IN (OLD.cycle_id) AND applying = 0;
    DELETE FROM dream_result_items
     WHERE cycle_id IN (SELECT cycle_id FROM dream_result_collections WHERE invalidated = 1 AND applying = 0);
END;

CREATE TRIGGER dream_result_cycle_finished AFTER UPDATE OF status ON dream_cycles
WHEN NEW.status IN ('done', 'abandoned')
BEGIN
    UPDATE dream_result_collections
       SET invalidated = CASE WHEN NEW.status = 'abandoned' THEN 1 ELSE invalidated END,
           applying = 0, applying_owner = NULL, applying_generation = NULL
     WHERE cycle_id = NEW.cycle_id;
    DELETE FROM dream_result_items WHERE cycle_id = NEW.cycle_id;
END;

-- An application belongs to one lease: another owner or generation taking the cycle stops it for good.
CREATE TRIGGER dream_result_apply_lease_replaced AFTER UPDATE OF run_owner, run_generation ON dream_cycles
WHEN EXISTS (
    SELECT 1 FROM dream_result_collections c
     WHERE c.cycle_id = NEW.cycle_id
       AND c.applying = 1
       AND (c.applying_owner IS NOT NEW.run_owner OR c.applying_generation IS NOT NEW.run_generation))
BEGIN
    UPDATE dream_result_collections
       SET invalidated = 1, applying = 0, applying_owner = NULL, applying_generation = NULL
     WHERE cycle_id = NEW.cycle_id;
    DELETE FROM dream_result_items WHERE cycle_id = NEW.cycle_id;
END;
