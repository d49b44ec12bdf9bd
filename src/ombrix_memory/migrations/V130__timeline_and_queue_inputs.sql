-- The ten-minute sweep of both hand-off queues is an indexed range delete.
CREATE INDEX idx_translate_jobs_expiry ON translate_jobs (created_at);
CREATE INDEX idx_ai_search_jobs_expiry ON ai_search_jobs (created_at);

-- 'timeline_hours' is the revision of everything a cached day is derived from: clean model hours,
-- the events they cite and the chat lines shown inside them.
CREATE TRIGGER timeline_hours_revision_insert AFTER INSERT ON period_summaries
WHEN (NEW.level = 'hour' AND NEW.generation_mode = 'model' AND NEW.is_dirty = 0)
BEGIN
    INSERT INTO memory_markers (key, value) VALUES ('timeline_hours', random())
        ON CONFLICT (key) DO UPDATE SET value = excluded.value;
END;

CREATE TRIGGER timeline_hours_revision_delete AFTER DELETE ON period_summaries
WHEN (OLD.level = 'hour' AND OLD.generation_mode = 'model' AND OLD.is_dirty = 0)
BEGIN
    INSERT INTO memory_markers (key, value) VALUES ('timeline_hours', random())
        ON CONFLICT (key) DO UPDATE SET value = excluded.value;
END;

CREATE TRIGGER timeline_hours_revision_update AFTER UPDATE OF id, level, is_dirty, generation_mode, period_start_ms, period_end_ms, content ON period_summaries
WHEN ((OLD.level = 'hour' AND OLD.generation_mode = 'model' AND OLD.is_dirty = 0) OR (NEW.level = 'hour' AND NEW.generation_mode = 'model' AND NEW.is_dirty = 0))
  AND (OLD.id IS NOT NEW.id
    OR OLD.level IS NOT NEW.level
    OR OLD.is_dirty IS NOT NEW.is_dirty
    OR OLD.generation_mode IS NOT NEW.generation_mode
    OR OLD.period_start_ms IS NOT NEW.period_start_ms
    OR OLD.period_end_ms IS NOT NEW.period_end_ms
    OR OLD.content IS NOT NEW.content)
BEGIN
    INSERT INTO memory_markers (key, value) VALUES ('timeline_hours', random())
        ON CONFLICT (key) DO UPDATE SET value = excluded.value;
END;

CREATE TRIGGER timeline_hours_revision_chat_insert AFTER INSERT ON timeline_chat_lines
BEGIN
    INSERT INTO memory_markers (key, value) VALUES ('timeline_hours', random())
        ON CONFLICT (key) DO UPDATE SET value = excluded.value;
END;

CREATE TRIGGER timeline_hours_revision_chat_delete AFTER DELETE ON timeline_chat_lines
BEGIN
    INSERT INTO memory_markers (key, value) VALUES ('timeline_hours', random())
        ON CONFLICT (key) DO UPDATE SET value = excluded.value;
END;

CREATE TRIGGER timeline_hours_revision_chat_update AFTER UPDATE OF id, period_start_ms, period_end_ms, line ON timeline_chat_lines
WHEN OLD.id IS NOT NEW.id
  OR OLD.period_start_ms IS NOT NEW.period_start_ms
  OR OLD.period_end_ms IS NOT NEW.period_end_ms
  OR OLD.line IS NOT NEW.line
BEGIN
    INSERT INTO memory_markers (key, value) VALUES ('timeline_hours', random())
        ON CONFLICT (key) DO UPDATE SET value = excluded.value;
END;

CREATE TRIGGER timeline_hours_revision_evidence_insert AFTER INSERT ON period_summary_event_provenance
WHEN EXISTS (SELECT 1 FROM period_summaries s WHERE s.id = NEW.summary_id AND s.level = 'hour' AND s.generation_mode = 'model' AND s.is_dirty = 0)
BEGIN
    INSERT INTO memory_markers (key, value) VALUES ('timeline_hours', random())
        ON CONFLICT (key) DO UPDATE SET value = excluded.value;
END;

CREATE TRIGGER timeline_hours_revision_evidence_delete AFTER DELETE ON period_summary_event_provenance
WHEN EXISTS (SELECT 1 FROM period_summaries s WHERE s.id = OLD.summary_id AND s.level = 'hour' AND s.generation_mode = 'model' AND s.is_dirty = 0)
BEGIN
    INSERT INTO memory_markers (key, value) VALUES ('timeline_hours', random())
        ON CONFLICT (key) DO UPDATE SET value = excluded.value;
END;

CREATE TRIGGER timeline_hours_revision_evidence_update AFTER UPDATE OF summary_id, event_id ON period_summary_event_provenance
WHEN EXISTS (SELECT 1 FROM period_summaries s WHERE s.id = OLD.summary_id AND s.level = 'hour' AND s.generation_mode = 'model' AND s.is_dirty = 0)
  OR EXISTS (SELECT 1 FROM period_summaries s WHERE s.id = NEW.summary_id AND s.level = 'hour' AND s.generation_mode = 'model' AND s.is_dirty = 0)
BEGIN
    INSERT INTO memory_markers (key, value) VALUES ('timeline_hours', random())
        ON CONFLICT (key) DO UPDATE SET value = excluded.value;
END;
