CREATE TABLE agent_sessions (
  tool TEXT NOT NULL,
  session_id TEXT NOT NULL,
  cwd TEXT,
  repo TEXT,
  branch TEXT,
  started_ms INTEGER,
  last_ms INTEGER,
  user_turns INTEGER NOT NULL DEFAULT 0,
  assistant_turns INTEGER NOT NULL DEFAULT 0,
  files_json TEXT NOT NULL DEFAULT '[]',
  handoff_event_id INTEGER NOT NULL REFERENCES event_log(id) ON DELETE CASCADE,
  handoff_digest TEXT NOT NULL,
  summary_json TEXT,
  summary_digest TEXT,
  summary_state TEXT CHECK (summary_state IN ('pending', 'done', 'refused', 'skipped')),
  summary_attempted_ms INTEGER,
  summary_prompt_version INTEGER,
  updated_ms INTEGER NOT NULL,
  PRIMARY KEY (tool, session_id)
) STRICT;
CREATE INDEX idx_agent_sessions_cwd_last_ms ON agent_sessions (cwd, last_ms);
CREATE INDEX idx_agent_sessions_last_ms ON agent_sessions (last_ms);
CREATE INDEX idx_agent_sessions_handoff_event_id ON agent_sessions (handoff_event_id);

-- One row per claimed summary call, so the daily cap counts calls, not sessions.
CREATE TABLE agent_session_summary_attempts (
  at_ms INTEGER NOT NULL
) STRICT;
CREATE INDEX idx_agent_session_summary_attempts_at_ms ON agent_session_summary_attempts (at_ms);
