CREATE TABLE llm_usage (
  id INTEGER PRIMARY KEY,
  ts INTEGER NOT NULL,
  route TEXT NOT NULL CHECK (route IN ('batch_api', 'batch_relay', 'messages_api', 'mcp', 'composio', 'asr', 'local_agent')),
  prompt_id TEXT NOT NULL,
  prompt_version INTEGER NOT NULL,
  model TEXT NOT NULL,
  input_tokens INTEGER NOT NULL DEFAULT 0,
  output_tokens INTEGER NOT NULL DEFAULT 0,
  cache_read_tokens INTEGER NOT NULL DEFAULT 0,
  cache_write_tokens INTEGER NOT NULL DEFAULT 0,
  estimated INTEGER NOT NULL DEFAULT 0,
  first_token_ms INTEGER,
  total_ms INTEGER NOT NULL DEFAULT 0,
  outcome TEXT NOT NULL CHECK (outcome IN ('ok', 'error', 'rate_limited', 'unauthorized', 'quota', 'parse'))
) STRICT;
CREATE INDEX idx_llm_usage_ts ON llm_usage (ts);
CREATE INDEX idx_llm_usage_prompt ON llm_usage (prompt_id, ts);
