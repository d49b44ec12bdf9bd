CREATE TABLE wrap_request_bindings (
  request_id TEXT PRIMARY KEY NOT NULL CHECK (length(request_id) = 32),
  owner_reset_digest TEXT NOT NULL CHECK (length(owner_reset_digest) = 64),
  context_digest TEXT NOT NULL CHECK (length(context_digest) = 64),
  version INTEGER NOT NULL CHECK (version = 1)
) STRICT;

CREATE TRIGGER wrap_binding_delete
AFTER DELETE ON wrap_generation
BEGIN
  DELETE FROM wrap_request_bindings WHERE request_id = old.request_id;
END;

-- An expired wrap keeps its binding (its local-only wrap can still open), so there is no expiry trigger here.
CREATE TRIGGER wrap_binding_identity
AFTER UPDATE OF request_id ON wrap_generation
BEGIN
  DELETE FROM wrap_request_bindings
  WHERE request_id = old.request_id
    AND old.state IN ('failed','credentials_unavailable','no_input')
    AND new.state = 'pending';
  UPDATE wrap_request_bindings SET request_id = new.request_id WHERE request_id = old.request_id;
END;
