ALTER TABLE dictionary_autoadd_settings ADD COLUMN model_owner_digest TEXT CHECK (model_owner_digest IS NULL OR (length(model_owner_digest) = 64 AND model_owner_digest NOT GLOB '*[^0-9a-f]*'));
