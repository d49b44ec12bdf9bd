CREATE TABLE memory_imports (
  id INTEGER PRIMARY KEY,
  origin TEXT NOT NULL CHECK (origin IN ('chatgpt', 'claude', 'cursor', 'other', 'computer_history')),
  provenance TEXT NOT NULL CHECK (provenance = 'imported:' || origin),
  format TEXT NOT NULL CHECK (format = 'ombrix-memory-import/v1'),
  via TEXT NOT NULL CHECK (via IN ('ui', 'api')),
  generated_at TEXT,
  coverage_note TEXT,
  package_bytes INTEGER NOT NULL,
  package_xxh64 TEXT NOT NULL,
  item_count INTEGER NOT NULL,
  created_at INTEGER NOT NULL
) STRICT;

CREATE TABLE memory_import_items (
  id INTEGER PRIMARY KEY,
  import_id INTEGER NOT NULL REFERENCES memory_imports(id) ON DELETE CASCADE,
  package_item TEXT NOT NULL,
  section TEXT NOT NULL CHECK (section IN ('preference', 'working_style', 'goal', 'constraint', 'entity', 'relationship', 'open_loop')),
  kind TEXT,
  name TEXT NOT NULL,
  target TEXT,
  summary TEXT,
  aliases TEXT,
  status TEXT NOT NULL CHECK (status IN ('active', 'uncertain', 'superseded', 'past', 'open', 'blocked', 'done')),
  confidence REAL NOT NULL CHECK (confidence >= 0.0 AND confidence <= 0.6),
  requested_confidence TEXT NOT NULL CHECK (requested_confidence IN ('high', 'medium', 'low')),
  evidence TEXT,
  match_key TEXT NOT NULL,
  linked_table TEXT CHECK (linked_table IN ('people', 'projects', 'open_loops', 'knowledge_entities')),
  linked_id INTEGER,
  created_at INTEGER NOT NULL,
  CHECK ((linked_table IS NULL) = (linked_id IS NULL))
) STRICT;
CREATE INDEX idx_memory_import_items_import ON memory_import_items (import_id);
CREATE INDEX idx_memory_import_items_match ON memory_import_items (section, match_key);
