CREATE TABLE daily_activity_summary_jobs (
    id INTEGER PRIMARY KEY,
    local_date TEXT NOT NULL,
    period_start_ms INTEGER NOT NULL,
    period_end_ms INTEGER NOT NULL,
    input_digest TEXT NOT NULL UNIQUE,
    sources_json TEXT NOT NULL CHECK (json_valid(sources_json) AND json_type(sources_json) = 'array'),
    state TEXT NOT NULL DEFAULT 'pending' CHECK (state IN ('pending', 'generating', 'complete', 'failed', 'uncertain')),
    request_id TEXT NOT NULL UNIQUE DEFAULT (lower(hex(randomblob(16)))),
    provider_batch_id TEXT,
    expected_custom_id TEXT,
    submitted_at INTEGER,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    CHECK (period_start_ms < period_end_ms)
) STRICT;
CREATE INDEX daily_activity_summary_jobs_state ON daily_activity_summary_jobs (state, period_start_ms);

-- Profiles now cite day summaries instead of events: a profile published from event ids
-- cannot be checked any more, so it is withdrawn; an attempt in flight keeps its handle.
UPDATE about_profile_generation
   SET summary = NULL,
       sources_json = '[]',
       last_success_at = NULL,
       state = CASE
           WHEN state IN ('generating', 'uncertain') THEN state
           WHEN provider_batch_id IS NOT NULL THEN 'generating'
           ELSE 'pending'
       END,
       updated_at = CASE
           WHEN state IN ('generating', 'uncertain') OR provider_batch_id IS NOT NULL THEN updated_at
           ELSE CAST(strftime('%s', 'now') AS INTEGER) * 1000
       END
 WHERE summary IS NOT NULL OR sources_json <> '[]';

-- The profile now cites day summaries, which carry their own triggers; events no longer reach it directly.
DROP TRIGGER about_profile_source_bd;
DROP TRIGGER about_profile_source_bu;
CREATE TRIGGER daily_activity_job_source_bd BEFORE DELETE ON event_log BEGIN
  UPDATE daily_activity_summary_jobs
  SET state = CASE WHEN state = 'generating' THEN 'generating' ELSE 'failed' END,
      updated_at = CAST(strftime('%s','now') AS INTEGER) * 1000
  WHERE state IN ('pending', 'generating')
    AND EXISTS (SELECT 1 FROM json_each(daily_activity_summary_jobs.sources_json) WHERE json_extract(value, '$.event_id') = old.id);
END;
CREATE TRIGGER daily_activity_job_source_bu BEFORE UPDATE OF ts, source, content, content_hash ON event_log BEGIN
  UPDATE daily_activity_summary_jobs
  SET state = CASE WHEN state = 'generating' THEN 'generating' ELSE 'failed' END,
      updated_at = CAST(strftime('%s','now') AS INTEGER) * 1000
  WHERE state IN ('pending', 'generating')
    AND EXISTS (SELECT 1 FROM json_each(daily_activity_summary_jobs.sources_json) WHERE json_extract(value, '$.event_id') = old.id);
END;
CREATE TRIGGER daily_activity_summary_source_bu AFTER UPDATE OF source ON event_log BEGIN
  UPDATE period_summaries
  SET is_dirty = 1, dirty_at_ms = CAST(strftime('%s','now') AS INTEGER) * 1000
  WHERE level = 'day'
    AND generation_model LIKE 'daily_activity_summary/%'
    AND id IN (SELECT p.summary_id FROM period_summary_event_provenance AS p WHERE p.event_id = old.id);
  UPDATE period_summary_shard_runs
  SET state = 'pending', failure_class = NULL, updated_at_ms = CAST(strftime('%s','now') AS INTEGER) * 1000
  WHERE level = 'day'
    AND EXISTS (
      SELECT 1 FROM period_summaries AS s JOIN period_summary_event_provenance AS p ON p.summary_id = s.id
      WHERE p.event_id = old.id AND s.level = 'day'
        AND s.period_start_ms = period_summary_shard_runs.period_start_ms
        AND s.period_end_ms = period_summary_shard_runs.period_end_ms
    );
END;

-- A published profile never outlives a day summary it cites; an attempt being generated keeps its frozen manifest and handle.
CREATE TRIGGER about_profile_period_bd BEFORE DELETE ON period_summaries
WHEN EXISTS (
    SELECT 1
      FROM about_profile_generation g, json_each(g.sources_json, '$[1]') e
     WHERE g.id = 1
       AND e.type = 'array'
       AND json_type(e.value, '$[0]') = 'integer'
       AND json_extract(e.value, '$[0]') = OLD.id)
  OR EXISTS (
    SELECT 1
      FROM about_profile_generation g, json_each(g.attempt_sources_json, '$[1]') e
     WHERE g.id = 1
       AND e.type = 'array'
       AND json_type(e.value, '$[0]') = 'integer'
       AND json_extract(e.value, '$[0]') = OLD.id)
BEGIN
    UPDATE about_profile_generation
       SET summary = NULL,
           sources_json = '[]',
           last_success_at = NULL,
           attempt_sources_json = CASE WHEN state = 'generating' THEN attempt_sources_json ELSE '[]' END,
           attempt_context_digest = CASE WHEN state = 'generating' THEN attempt_context_digest ELSE '' END,
           provider_batch_id = CASE WHEN state = 'generating' THEN provider_batch_id ELSE NULL END,
           expected_custom_id = CASE WHEN state = 'generating' THEN expected_custom_id ELSE NULL END,
           submitted_at = CASE WHEN state = 'generating' THEN submitted_at ELSE NULL END,
           state = CASE WHEN state = 'generating' THEN state ELSE 'pending' END,
           updated_at = CAST(strftime('%s', 'now') AS INTEGER) * 1000
     WHERE id = 1;
END;

CREATE TRIGGER about_profile_period_bu BEFORE UPDATE OF content_digest, is_dirty ON period_summaries
WHEN EXISTS (
    SELECT 1
      FROM about_profile_generation g, json_each(g.sources_json, '$[1]') e
     WHERE g.id = 1
       AND e.type = 'array'
       AND json_type(e.value, '$[0]') = 'integer'
       AND json_extract(e.value, '$[0]') = OLD.id)
  OR EXISTS (
    SELECT 1
      FROM about_profile_generation g, json_each(g.attempt_sources_json, '$[1]') e
     WHERE g.id = 1
       AND e.type = 'array'
       AND json_type(e.value, '$[0]') = 'integer'
       AND json_extract(e.value, '$[0]') = OLD.id)
BEGIN
    UPDATE about_profile_generation
       SET summary = NULL,
           sources_json = '[]',
           last_success_at = NULL,
           attempt_sources_json = CASE WHEN state = 'generating' THEN attempt_sources_json ELSE '[]' END,
           attempt_context_digest = CASE WHEN state = 'generating' THEN attempt_context_digest ELSE '' END,
           provider_batch_id = CASE WHEN state = 'generating' THEN provider_batch_id ELSE NULL END,
           expected_custom_id = CASE WHEN state = 'generating' THEN expected_custom_id ELSE NULL END,
           submitted_at = CASE WHEN state = 'generating' THEN submitted_at ELSE NULL END,
           state = CASE WHEN state = 'generating' THEN state ELSE 'pending' END,
           updated_at = CAST(strftime('%s', 'now') AS INTEGER) * 1000
     WHERE id = 1;
END;
