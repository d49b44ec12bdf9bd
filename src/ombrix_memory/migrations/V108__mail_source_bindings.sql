CREATE TABLE mail_source_bindings (
  thread_key TEXT PRIMARY KEY REFERENCES mail_triage(thread_key) ON DELETE CASCADE,
  event_id INTEGER NOT NULL REFERENCES event_log(id) ON DELETE CASCADE,
  owner_digest TEXT NOT NULL CHECK (length(owner_digest) = 64),
  source_fingerprint TEXT NOT NULL CHECK (length(source_fingerprint) = 64)
) STRICT;

CREATE TABLE mail_write_bindings (
  log_id INTEGER PRIMARY KEY REFERENCES mail_write_log(id) ON DELETE CASCADE,
  event_id INTEGER NOT NULL REFERENCES event_log(id) ON DELETE CASCADE,
  owner_digest TEXT NOT NULL CHECK (length(owner_digest) = 64),
  message_ids TEXT NOT NULL CHECK (json_valid(message_ids) AND json_type(message_ids) = 'array' AND length(CAST(message_ids AS BLOB)) <= 270001)
) STRICT;
