-- Fails when the batch columns are missing, so the re-created triggers never run against an older table.
SELECT provider_batch_id, expected_custom_id, submitted_at, attempt_context_digest FROM about_profile_generation WHERE 0;

-- A generating attempt keeps its claim; only the published profile is withdrawn.
DROP TRIGGER about_profile_source_bd;
DROP TRIGGER about_profile_source_bu;
CREATE TRIGGER about_profile_source_bd BEFORE DELETE ON event_log
WHEN EXISTS (
  SELECT 1 FROM about_profile_generation AS a, json_each(a.sources_json) AS e
  WHERE a.id = 1 AND e.type = 'array' AND json_extract(e.value, '$[0]') = old.id
) OR EXISTS (
  SELECT 1 FROM about_profile_generation AS a, json_each(a.attempt_sources_json) AS e
  WHERE a.id = 1 AND e.type = 'array' AND json_extract(e.value, '$[0]') = old.id
)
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
      state = CASE WHEN state = 'generating' THEN 'generating' ELSE 'pending' END,
      updated_at = CAST(strftime('%s','now') AS INTEGER) * 1000
  WHERE id = 1;
END;
CREATE TRIGGER about_profile_source_bu BEFORE UPDATE OF ts, source, content, content_hash ON event_log
WHEN EXISTS (
  SELECT 1 FROM about_profile_generation AS a, json_each(a.sources_json) AS e
  WHERE a.id = 1 AND e.type = 'array' AND json_extract(e.value, '$[0]') = old.id
) OR EXISTS (
  SELECT 1 FROM about_profile_generation AS a, json_each(a.attempt_sources_json) AS e
  WHERE a.id = 1 AND e.type = 'array' AND json_extract(e.value, '$[0]') = old.id
)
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
      state = CASE WHEN state = 'generating' THEN 'generating' ELSE 'pending' END,
      updated_at = CAST(strftime('%s','now') AS INTEGER) * 1000
  WHERE id = 1;
END;
