CREATE TABLE brief_request_bindings (
  request_id TEXT PRIMARY KEY NOT NULL CHECK (length(request_id) = 32),
  owner_reset_digest TEXT NOT NULL CHECK (length(owner_reset_digest) = 64),
  context_digest TEXT NOT NULL CHECK (length(context_digest) = 64),
  version INTEGER NOT NULL CHECK (version = 1)
) STRICT;

-- Bindings follow their job by trigger, so they stay tied to it on connections without foreign keys.
CREATE TRIGGER brief_binding_delete
AFTER DELETE ON brief_generation
BEGIN
  DELETE FROM brief_request_bindings WHERE request_id = old.request_id;
END;

CREATE TRIGGER brief_binding_identity
AFTER UPDATE OF request_id ON brief_generation
BEGIN
  DELETE FROM brief_request_bindings
  WHERE request_id = old.request_id
    AND old.state IN ('failed','credentials_unavailable')
    AND new.state = 'pending';
  UPDATE brief_request_bindings SET request_id = new.request_id WHERE request_id = old.request_id;
END;

CREATE TRIGGER brief_binding_expire
AFTER UPDATE OF state ON brief_generation
WHEN new.state = 'expired'
BEGIN
  DELETE FROM brief_request_bindings WHERE request_id = new.request_id;
END;
