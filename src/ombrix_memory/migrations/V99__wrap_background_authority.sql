ALTER TABLE wrap_request_bindings ADD COLUMN background_revision TEXT CHECK (background_revision IS NULL OR (length(background_revision) = 32 AND background_revision NOT GLOB '*[^0-9a-f]*'));
