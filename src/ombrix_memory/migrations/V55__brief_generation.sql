CREATE TABLE brief_generation (
  date TEXT PRIMARY KEY,
  input_from_ts INTEGER NOT NULL,
  input_to_ts INTEGER NOT NULL,
  output_language TEXT NOT NULL,
  sources_json TEXT NOT NULL,
  state TEXT NOT NULL CHECK (state IN ('pending','submitting','processing','uncertain','failed','no_input','credentials_unavailable','complete','expired')),
  provider_id TEXT,
  generation INTEGER NOT NULL DEFAULT 0,
  request_id TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  CHECK (input_from_ts <= input_to_ts)
) STRICT;

CREATE UNIQUE INDEX brief_generation_request_id_unique ON brief_generation (request_id);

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

CREATE TRIGGER brief_generation_new_identity
AFTER INSERT ON brief_generation
BEGIN
  UPDATE brief_generation SET request_id = lower(hex(randomblob(16))) WHERE date = new.date;
END;
