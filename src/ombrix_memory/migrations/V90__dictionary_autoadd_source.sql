ALTER TABLE dictionary_autoadd_corrections ADD COLUMN source TEXT NOT NULL DEFAULT 'local' CHECK (source IN ('local', 'model'));
ALTER TABLE dictionary_autoadd_corrections ADD COLUMN group_id INTEGER;
ALTER TABLE dictionary_autoadd_settings ADD COLUMN user_set INTEGER NOT NULL DEFAULT 0 CHECK (user_set IN (0, 1));
-- A user who once turned auto-add on and later off has chosen off, and it stays off.
UPDATE dictionary_autoadd_settings SET user_set = 1 WHERE enabled = 0 AND consent_version != 0;
