CREATE TABLE local_write_intents (
  write_id INTEGER PRIMARY KEY REFERENCES local_writes(id) ON DELETE CASCADE,
  sealed_intent BLOB NOT NULL CHECK (length(sealed_intent) BETWEEN 1 AND 65536)
) STRICT;
