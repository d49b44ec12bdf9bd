-- SQLite cannot alter a CHECK constraint, so the table is copied into one that admits "live_relay".
CREATE TABLE llm_usage_new (
  id INTEGER PRIMARY KEY,
  ts INTEGER NOT NULL,
  route TEXT NOT NULL CHECK (route IN ('batch_api', 'batch_relay', 'messages_api', 'live_relay', 'mcp', 'composio', 'asr', 'local_agent')),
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
INSERT INTO llm_usage_new (id, ts, route, prompt_id, prompt_version, model, input_tokens, output_tokens, cache_read_tokens, cache_write_tokens, estimated, first_token_ms, total_ms, outcome)
SELECT id, ts, route, prompt_id, prompt_version, model, input_tokens, output_tokens, cache_read_tokens, cache_write_tokens, estimated, first_token_ms, total_ms, outcome
FROM llm_usage;
DROP TABLE llm_usage;
ALTER TABLE llm_usage_new RENAME TO llm_usage;
CREATE INDEX idx_llm_usage_ts ON llm_usage (ts);
CREATE INDEX idx_llm_usage_prompt ON llm_usage (prompt_id, ts);

-- SQLite cannot alter a CHECK in place: rebuild traceability_log with the 'live_relay' route, keeping every row.
CREATE TABLE traceability_log_new (
    id INTEGER PRIMARY KEY,
    ts INTEGER NOT NULL,
    route TEXT NOT NULL CHECK (route IN ('batch_api', 'batch_relay', 'messages_api', 'live_relay', 'mcp', 'composio', 'billing', 'asr', 'local_agent', 'support', 'web')),
    purpose TEXT NOT NULL,
    destination TEXT NOT NULL,
    chunk_bytes INTEGER NOT NULL,
    chunk_xxh64 TEXT NOT NULL,
    third_party INTEGER NOT NULL DEFAULT 0,
    kind TEXT NOT NULL DEFAULT 'egress' CHECK (kind IN ('egress', 'retry', 'fell_back')),
    url TEXT
) STRICT;
INSERT INTO traceability_log_new (id, ts, route, purpose, destination, chunk_bytes, chunk_xxh64, third_party, kind, url)
SELECT id, ts, route, purpose, destination, chunk_bytes, chunk_xxh64, third_party, kind, url FROM traceability_log;
DROP TABLE traceability_log;
ALTER TABLE traceability_log_new RENAME TO traceability_log;
CREATE INDEX idx_traceability_ts ON traceability_log (ts);
