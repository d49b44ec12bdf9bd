CREATE TABLE shared_service_rtt (
  id INTEGER PRIMARY KEY,
  ts INTEGER NOT NULL,
  route TEXT NOT NULL CHECK (route IN ('batch_api', 'batch_relay', 'messages_api', 'mcp', 'composio', 'asr', 'local_agent', 'support', 'web')),
  rtt_ms INTEGER NOT NULL CHECK (rtt_ms >= 0),
  status INTEGER NOT NULL CHECK (status BETWEEN 0 AND 999)
) STRICT;
CREATE INDEX idx_shared_service_rtt_ts ON shared_service_rtt (ts);

-- Marker rows (a shared service asked to wait, or was given up) share the log with ordinary transfers.
ALTER TABLE traceability_log ADD COLUMN kind TEXT NOT NULL DEFAULT 'egress' CHECK (kind IN ('egress', 'retry', 'fell_back'));
