CREATE TABLE clarify_questions (
  id INTEGER PRIMARY KEY,
  run_kind TEXT NOT NULL,
  run_id INTEGER NOT NULL,
  question TEXT NOT NULL,
  options TEXT NOT NULL DEFAULT '[]',
  free_text INTEGER NOT NULL CHECK (free_text IN (0, 1)),
  status TEXT NOT NULL CHECK (status IN ('awaiting_input', 'answered', 'expired', 'cancelled')),
  answer TEXT,
  answer_choice INTEGER,
  answer_origin TEXT CHECK (answer_origin IS NULL OR answer_origin IN ('ui', 'api', 'mcp')),
  created_at INTEGER NOT NULL,
  deadline_at INTEGER NOT NULL,
  resolved_at INTEGER,
  CHECK (deadline_at > created_at),
  CHECK ((status = 'answered') = (answer IS NOT NULL AND answer_origin IS NOT NULL))
) STRICT;

CREATE INDEX idx_clarify_questions_status ON clarify_questions (status, deadline_at);
CREATE INDEX idx_clarify_questions_run ON clarify_questions (run_kind, run_id);
-- A run waits on at most one question at a time, whichever process asks.
CREATE UNIQUE INDEX idx_clarify_questions_one_open_per_run ON clarify_questions (run_kind, run_id) WHERE status = 'awaiting_input';
