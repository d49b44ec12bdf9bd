CREATE INDEX idx_event_log_handoff_key ON event_log (thread_key, id DESC) WHERE source = 'ai_session' AND kind = 'handoff';

CREATE INDEX idx_threads_project ON threads (project_id) WHERE project_id IS NOT NULL;

CREATE INDEX idx_state_provenance_source ON state_provenance (state_table, state_id, event_id);
-- The twin lookup compares this exact preview expression, so the text must not change.
CREATE INDEX idx_action_quote_prefix ON state_provenance (state_table, CAST(substr(ltrim(quote,'>'||char(9,10,11,12,13,32,133,160,5760,8192,8193,8194,8195,8196,8197,8198,8199,8200,8201,8202,8232,8233,8239,8287,12288)),1,12) AS BLOB)) WHERE quote IS NOT NULL;
CREATE INDEX idx_action_quote_previews ON state_provenance (state_table, state_id, event_id)
  WHERE substr(rtrim(quote,char(9,10,11,12,13,32,133,160,5760,8192,8193,8194,8195,8196,8197,8198,8199,8200,8201,8202,8232,8233,8239,8287,12288)),-1) = '…'
     OR substr(rtrim(quote,char(9,10,11,12,13,32,133,160,5760,8192,8193,8194,8195,8196,8197,8198,8199,8200,8201,8202,8232,8233,8239,8287,12288)),-3) = '...';
CREATE INDEX idx_commitments_counterparty ON commitments (counterparty_id) WHERE counterparty_id IS NOT NULL;
CREATE INDEX idx_open_loops_counterparty ON open_loops (counterparty_id) WHERE counterparty_id IS NOT NULL;
CREATE INDEX idx_commitments_project ON commitments (project_id) WHERE project_id IS NOT NULL;
CREATE INDEX idx_open_loops_project ON open_loops (project_id) WHERE project_id IS NOT NULL;
CREATE INDEX idx_commitment_display_order ON commitments ((horizon IS 'same_day') DESC, last_evidence_at DESC, id DESC) WHERE aged_at IS NULL AND merged_into IS NULL;
CREATE INDEX idx_loop_display_order ON open_loops ((horizon IS 'same_day') DESC, last_evidence_at DESC, id DESC) WHERE aged_at IS NULL AND merged_into IS NULL;
CREATE INDEX idx_commitment_match_description ON commitments (direction, substr(description, 1, 24)) WHERE status IN ('open', 'overdue');
CREATE INDEX idx_loop_match_description ON open_loops (kind, substr(description, 1, 24)) WHERE status IN ('open', 'overdue');
CREATE INDEX idx_search_document_provenance_owner ON search_document_provenance (document_id);

CREATE INDEX idx_dream_live_leases ON dream_cycles (run_lease_until, cycle_id) WHERE run_owner IS NOT NULL;

CREATE TRIGGER memory_snapshot_event_edit
AFTER UPDATE OF id, ts, source, kind, app_bundle_id, window_title, thread_key, window_key, content ON event_log
WHEN old.id IS NOT new.id OR old.ts IS NOT new.ts OR old.source IS NOT new.source OR old.kind IS NOT new.kind
  OR old.app_bundle_id IS NOT new.app_bundle_id OR old.window_title IS NOT new.window_title
  OR old.thread_key IS NOT new.thread_key OR old.window_key IS NOT new.window_key
  OR old.content IS NOT new.content
BEGIN
  INSERT INTO memory_markers (key, value) VALUES ('event_edits', random())
  ON CONFLICT (key) DO UPDATE SET value = excluded.value;
END;
CREATE TRIGGER memory_snapshot_event_delete AFTER DELETE ON event_log
WHEN 1
BEGIN
  INSERT INTO memory_markers (key, value) VALUES ('event_edits', random())
  ON CONFLICT (key) DO UPDATE SET value = excluded.value;
END;

-- Two-phase maintenance writes compare these tokens to see whether their input moved.
CREATE TRIGGER memory_snapshot_commitment_update
AFTER UPDATE OF id, direction, description, status, user_pinned, wording_edited ON commitments
WHEN old.id IS NOT new.id OR old.direction IS NOT new.direction OR old.description IS NOT new.description OR old.status IS NOT new.status OR old.user_pinned IS NOT new.user_pinned OR old.wording_edited IS NOT new.wording_edited
BEGIN
  INSERT INTO memory_markers (key, value) VALUES ('action_matches', random())
    ON CONFLICT (key) DO UPDATE SET value = excluded.value;
END;

CREATE TRIGGER memory_snapshot_loop_update
AFTER UPDATE OF id, kind, description, status, user_pinned, wording_edited ON open_loops
WHEN old.id IS NOT new.id OR old.kind IS NOT new.kind OR old.description IS NOT new.description OR old.status IS NOT new.status OR old.user_pinned IS NOT new.user_pinned OR old.wording_edited IS NOT new.wording_edited
BEGIN
  INSERT INTO memory_markers (key, value) VALUES ('action_matches', random())
    ON CONFLICT (key) DO UPDATE SET value = excluded.value;
END;

CREATE TRIGGER memory_snapshot_action_link_insert AFTER INSERT ON state_provenance
WHEN new.state_table IN ('commitments', 'open_loops')
BEGIN
  INSERT INTO memory_markers (key, value) VALUES ('action_matches', random())
    ON CONFLICT (key) DO UPDATE SET value = excluded.value;
END;

CREATE TRIGGER memory_snapshot_action_link_delete AFTER DELETE ON state_provenance
WHEN old.state_table IN ('commitments', 'open_loops')
BEGIN
  INSERT INTO memory_markers (key, value) VALUES ('action_matches', random())
    ON CONFLICT (key) DO UPDATE SET value = excluded.value;
END;

CREATE TRIGGER memory_snapshot_action_link_update
AFTER UPDATE OF state_table, state_id, event_id, quote, batch_reviewed ON state_provenance
WHEN (old.state_table IN ('commitments', 'open_loops') OR new.state_table IN ('commitments', 'open_loops'))
  AND (old.state_table IS NOT new.state_table OR old.state_id IS NOT new.state_id OR old.event_id IS NOT new.event_id OR old.quote IS NOT new.quote OR old.batch_reviewed IS NOT new.batch_reviewed)
BEGIN
  INSERT INTO memory_markers (key, value) VALUES ('action_matches', random())
    ON CONFLICT (key) DO UPDATE SET value = excluded.value;
END;

CREATE TRIGGER memory_snapshot_reviewed_link_insert AFTER INSERT ON state_provenance
WHEN new.batch_reviewed = 1 AND new.state_table IN ('people', 'projects')
BEGIN
  INSERT INTO memory_markers (key, value) VALUES ('reviewed_entities', random())
    ON CONFLICT (key) DO UPDATE SET value = excluded.value;
END;

CREATE TRIGGER memory_snapshot_reviewed_link_delete AFTER DELETE ON state_provenance
WHEN old.batch_reviewed = 1 AND old.state_table IN ('people', 'projects')
BEGIN
  INSERT INTO memory_markers (key, value) VALUES ('reviewed_entities', random())
    ON CONFLICT (key) DO UPDATE SET value = excluded.value;
END;

CREATE TRIGGER memory_snapshot_reviewed_link_update
AFTER UPDATE OF state_table, state_id, event_id, quote, batch_reviewed ON state_provenance
WHEN ((old.batch_reviewed = 1 AND old.state_table IN ('people', 'projects')) OR (new.batch_reviewed = 1 AND new.state_table IN ('people', 'projects')))
  AND (old.state_table IS NOT new.state_table OR old.state_id IS NOT new.state_id OR old.event_id IS NOT new.event_id OR old.quote IS NOT new.quote OR old.batch_reviewed IS NOT new.batch_reviewed)
BEGIN
  INSERT INTO memory_markers (key, value) VALUES ('reviewed_entities', random())
    ON CONFLICT (key) DO UPDATE SET value = excluded.value;
END;

CREATE TRIGGER memory_snapshot_lesson_insert AFTER INSERT ON lessons
BEGIN
    INSERT INTO memory_markers (key, value) VALUES ('lesson_lifecycle', random())
        ON CONFLICT (key) DO UPDATE SET value = excluded.value;
END;

CREATE TRIGGER memory_snapshot_lesson_update
AFTER UPDATE OF confidence, evidence_count, last_evidence_at, active, scope, scope_ref, instruction ON lessons
BEGIN
    INSERT INTO memory_markers (key, value) VALUES ('lesson_lifecycle', random())
        ON CONFLICT (key) DO UPDATE SET value = excluded.value;
END;

CREATE TRIGGER memory_snapshot_lesson_delete AFTER DELETE ON lessons
BEGIN
    INSERT INTO memory_markers (key, value) VALUES ('lesson_lifecycle', random())
        ON CONFLICT (key) DO UPDATE SET value = excluded.value;
END;

-- A freeze prepared on an older snapshot is published only while the coverage it was planned against is unchanged.
CREATE TRIGGER memory_snapshot_cycle_insert AFTER INSERT ON dream_cycles
BEGIN
    INSERT INTO memory_markers (key, value) VALUES ('freeze_coverage', random())
        ON CONFLICT (key) DO UPDATE SET value = excluded.value;
END;

CREATE TRIGGER memory_snapshot_cycle_delete AFTER DELETE ON dream_cycles
BEGIN
    INSERT INTO memory_markers (key, value) VALUES ('freeze_coverage', random())
        ON CONFLICT (key) DO UPDATE SET value = excluded.value;
END;

CREATE TRIGGER memory_snapshot_cycle_update
AFTER UPDATE OF status, coverage_carried, input_from_ts, input_to_ts, snapshot_max_arrival_seq ON dream_cycles
WHEN (OLD.status = 'abandoned') <> (NEW.status = 'abandoned')
  OR OLD.coverage_carried IS NOT NEW.coverage_carried
  OR OLD.input_from_ts IS NOT NEW.input_from_ts
  OR OLD.input_to_ts IS NOT NEW.input_to_ts
  OR OLD.snapshot_max_arrival_seq IS NOT NEW.snapshot_max_arrival_seq
BEGIN
    INSERT INTO memory_markers (key, value) VALUES ('freeze_coverage', random())
        ON CONFLICT (key) DO UPDATE SET value = excluded.value;
END;
