-- The rebuild below assumes the two tables look exactly as V48 and V110 left them;
-- any other shape aborts the migration instead of silently losing something.
CREATE TEMP TABLE local_writes_rebuild_guard (
  unexpected INTEGER NOT NULL CHECK (unexpected = 0)
) STRICT;

INSERT INTO temp.local_writes_rebuild_guard (unexpected)
SELECT count(*) FROM main.sqlite_master
WHERE tbl_name IN ('local_writes', 'local_write_intents')
  AND (type = 'trigger' OR (type = 'index' AND sql IS NOT NULL AND name <> 'idx_local_writes_status'));

INSERT INTO temp.local_writes_rebuild_guard (unexpected)
SELECT count(*) FROM main.sqlite_master AS m, pragma_foreign_key_list(m.name) AS f
WHERE m.type = 'table'
  AND m.name <> 'local_write_intents'
  AND f."table" COLLATE NOCASE IN ('local_writes', 'local_write_intents');

INSERT INTO temp.local_writes_rebuild_guard (unexpected)
SELECT count(*) FROM pragma_foreign_key_list('local_writes');

INSERT INTO temp.local_writes_rebuild_guard (unexpected)
SELECT count(*) - 1 FROM pragma_foreign_key_list('local_write_intents');

INSERT INTO temp.local_writes_rebuild_guard (unexpected)
SELECT count(*) FROM pragma_foreign_key_list('local_write_intents')
WHERE NOT ("from" = 'write_id' AND "table" = 'local_writes' AND "to" = 'id'
           AND on_update = 'NO ACTION' AND on_delete = 'CASCADE' AND "match" = 'NONE');

INSERT INTO temp.local_writes_rebuild_guard (unexpected)
SELECT count(*) - 2 FROM pragma_table_info('local_write_intents');

DROP TABLE temp.local_writes_rebuild_guard;

-- SQLite cannot widen a CHECK in place: rebuild local_writes by copy, keeping every row of both tables.
CREATE TABLE local_writes_new (
  id INTEGER PRIMARY KEY,
  kind TEXT NOT NULL DEFAULT 'local_write' CHECK (kind IN ('local_write')),
  source TEXT NOT NULL CHECK (source IN ('meeting_recap', 'world_model')),
  source_id INTEGER NOT NULL,
  include_transcript INTEGER NOT NULL DEFAULT 0,
  format TEXT NOT NULL CHECK (format IN ('md', 'csv')),
  folder TEXT NOT NULL,
  name TEXT NOT NULL,
  origin TEXT NOT NULL CHECK (origin IN ('ui', 'api')),
  status TEXT NOT NULL CHECK (status IN ('awaiting_confirm', 'writing', 'written', 'cancelled', 'failed')),
  path TEXT,
  bytes INTEGER,
  content_xxh64 TEXT,
  error TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  CHECK (source = 'meeting_recap' OR (source_id = 0 AND include_transcript = 0 AND format = 'md' AND origin = 'ui'))
) STRICT;

INSERT INTO local_writes_new (id, kind, source, source_id, include_transcript, format, folder, name, origin, status, path, bytes, content_xxh64, error, created_at, updated_at)
SELECT id, kind, source, source_id, include_transcript, format, folder, name, origin, status, path, bytes, content_xxh64, error, created_at, updated_at
FROM local_writes;

CREATE TEMP TABLE local_write_intents_copy AS SELECT write_id, sealed_intent FROM main.local_write_intents;

DROP TABLE local_write_intents;
DROP TABLE local_writes;
ALTER TABLE local_writes_new RENAME TO local_writes;

CREATE INDEX idx_local_writes_status ON local_writes (status, id);

CREATE TABLE local_write_intents (
  write_id INTEGER PRIMARY KEY REFERENCES local_writes(id) ON DELETE CASCADE,
  sealed_intent BLOB NOT NULL CHECK (length(sealed_intent) BETWEEN 1 AND 65536)
) STRICT;

INSERT INTO local_write_intents (write_id, sealed_intent)
SELECT write_id, sealed_intent FROM temp.local_write_intents_copy;

DROP TABLE temp.local_write_intents_copy;
