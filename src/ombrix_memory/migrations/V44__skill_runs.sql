CREATE TABLE skill_runs (
  id INTEGER PRIMARY KEY,
  skill TEXT NOT NULL,
  level TEXT NOT NULL CHECK (level IN ('L1', 'L2', 'L3')),
  origin TEXT NOT NULL CHECK (origin IN ('ui', 'api', 'mcp', 'cli', 'schedule')),
  input TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL CHECK (status IN ('awaiting_confirm', 'pending', 'running', 'done', 'failed', 'cancelled')),
  output TEXT,
  error TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);

CREATE INDEX idx_skill_runs_status ON skill_runs (status, id);
