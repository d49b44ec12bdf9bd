CREATE TABLE translate_jobs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kind TEXT NOT NULL CHECK (kind IN ('translate', 'reply_draft')),
  origin TEXT NOT NULL CHECK (origin IN ('api', 'mcp', 'cli')),
  request TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('pending', 'running', 'done', 'failed')),
  result TEXT,
  error TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);

CREATE INDEX idx_translate_jobs_status ON translate_jobs (status, id);
