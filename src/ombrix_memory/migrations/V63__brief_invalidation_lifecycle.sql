DROP TRIGGER brief_generation_source_update;
DROP TRIGGER brief_generation_source_delete;
DROP TRIGGER IF EXISTS brief_generation_event_log_ai;
CREATE TRIGGER brief_generation_source_update BEFORE UPDATE OF ts, source, content, content_hash ON event_log
WHEN EXISTS (
  SELECT 1 FROM brief_generation AS g
  WHERE old.ts >= g.input_from_ts AND old.ts < g.input_to_ts
    AND EXISTS (SELECT 1 FROM json_each(g.sources_json) WHERE json_extract(value, '$[0]') = old.id)
)
BEGIN
  UPDATE briefs
  SET generated = 0,
      payload = CASE WHEN json_valid(payload) THEN json_set(payload, '$.what_happened', json('[]'), '$.charm_line', NULL) ELSE '{}' END
  WHERE generated = 1
    AND date IN (
      SELECT g.date FROM brief_generation AS g
      WHERE old.ts >= g.input_from_ts AND old.ts < g.input_to_ts
        AND EXISTS (SELECT 1 FROM json_each(g.sources_json) WHERE json_extract(value, '$[0]') = old.id)
    );
  UPDATE brief_generation
  SET state = 'expired', sources_json = '[]', provider_id = NULL, updated_at = CAST(strftime('%s','now') AS INTEGER) * 1000
  WHERE old.ts >= input_from_ts AND old.ts < input_to_ts
    AND EXISTS (SELECT 1 FROM json_each(brief_generation.sources_json) WHERE json_extract(value, '$[0]') = old.id);
END;
CREATE TRIGGER brief_generation_source_delete BEFORE DELETE ON event_log BEGIN
  UPDATE briefs
  SET generated = 0,
      payload = CASE WHEN json_valid(payload) THEN json_set(payload, '$.what_happened', json('[]'), '$.charm_line', NULL) ELSE '{}' END
  WHERE date IN (
    SELECT g.date FROM brief_generation AS g
    WHERE old.ts >= g.input_from_ts AND old.ts < g.input_to_ts
      AND EXISTS (SELECT 1 FROM json_each(g.sources_json) WHERE json_extract(value, '$[0]') = old.id)
  );
  UPDATE brief_generation
  SET state = 'expired', sources_json = '[]', provider_id = NULL, updated_at = CAST(strftime('%s','now') AS INTEGER) * 1000
  WHERE old.ts >= input_from_ts AND old.ts < input_to_ts
    AND EXISTS (SELECT 1 FROM json_each(brief_generation.sources_json) WHERE json_extract(value, '$[0]') = old.id);
END;

CREATE TRIGGER brief_generation_expired_clear_handles
AFTER UPDATE OF state ON brief_generation
WHEN new.state = 'expired' AND (new.provider_id IS NOT NULL OR new.expected_custom_id IS NOT NULL OR new.submitted_at IS NOT NULL)
BEGIN
  UPDATE brief_generation SET provider_id = NULL, expected_custom_id = NULL, submitted_at = NULL WHERE date = new.date;
END;
