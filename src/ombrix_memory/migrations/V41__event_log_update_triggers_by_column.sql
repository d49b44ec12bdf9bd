CREATE INDEX idx_event_log_last_seen ON event_log (last_seen_at, id);

-- Touches rewrite only last_seen_at and dwell_ms; the update triggers now name the columns they depend on so a touch fires nothing.
DROP TRIGGER event_log_au;
DROP TRIGGER search_doc_event_log_au;
DROP TRIGGER period_summary_event_log_bu;
CREATE TRIGGER event_log_au AFTER UPDATE OF content, window_title ON event_log BEGIN
  INSERT INTO event_fts (event_fts, rowid, content, window_title) VALUES ('delete', old.id, old.content, old.window_title);
  INSERT INTO event_fts (rowid, content, window_title) VALUES (new.id, new.content, new.window_title);
END;
CREATE TRIGGER search_doc_event_log_au AFTER UPDATE OF content, thread_key, session_id ON event_log BEGIN
  INSERT INTO search_document_invalidations (source_table, source_id, invalidation_kind, required_owner_updated_after_ms, invalidated_at_ms)
  SELECT 'threads', CAST(t.id AS TEXT), 'evidence_changed', t.updated_at, new.ts
  FROM threads AS t
  WHERE t.thread_key IN (old.thread_key, new.thread_key) AND true
  ON CONFLICT (source_table, source_id) DO NOTHING;
  INSERT INTO search_document_invalidations (source_table, source_id, invalidation_kind, required_owner_updated_after_ms, invalidated_at_ms)
  SELECT 'sessions', CAST(s.id AS TEXT), 'evidence_changed', s.updated_at, new.ts
  FROM sessions AS s
  WHERE s.id IN (old.session_id, new.session_id) AND true
  ON CONFLICT (source_table, source_id) DO NOTHING;
END;
CREATE TRIGGER period_summary_event_log_bu BEFORE UPDATE OF ts, content ON event_log BEGIN
  UPDATE period_summaries
  SET is_dirty = 1, dirty_at_ms = CAST(strftime('%s','now') AS INTEGER) * 1000
  WHERE (period_start_ms <= old.ts AND period_end_ms > old.ts)
     OR (period_start_ms <= new.ts AND period_end_ms > new.ts);
  UPDATE period_summary_shard_runs
  SET state = 'pending', failure_class = NULL, updated_at_ms = CAST(strftime('%s','now') AS INTEGER) * 1000
  WHERE (period_start_ms <= old.ts AND period_end_ms > old.ts)
     OR (period_start_ms <= new.ts AND period_end_ms > new.ts);
END;
