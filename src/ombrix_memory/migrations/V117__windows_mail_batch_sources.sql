CREATE TABLE windows_mail_batch_sources (
  batch_id TEXT NOT NULL,
  custom_id TEXT NOT NULL,
  thread_key TEXT NOT NULL,
  event_id INTEGER NOT NULL REFERENCES event_log(id) ON DELETE CASCADE,
  model_authority TEXT NOT NULL CHECK (length(model_authority) = 64),
  source_fingerprint TEXT NOT NULL CHECK (length(source_fingerprint) = 64),
  context_digest TEXT NOT NULL CHECK (length(context_digest) = 64),
  input_digest TEXT NOT NULL CHECK (length(input_digest) = 64),
  last_poll_attempt_ms INTEGER NOT NULL DEFAULT 0 CHECK (last_poll_attempt_ms >= 0),
  PRIMARY KEY (batch_id, custom_id),
  FOREIGN KEY (batch_id, custom_id) REFERENCES mail_triage_batch_items(batch_id, custom_id)
    ON UPDATE CASCADE ON DELETE CASCADE
) STRICT;
CREATE INDEX windows_mail_batch_sources_authority ON windows_mail_batch_sources (model_authority, last_poll_attempt_ms, batch_id);
CREATE INDEX windows_mail_batch_pending_metadata ON mail_triage (stage, classified_at_ms, thread_key);
