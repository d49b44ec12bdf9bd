-- Once the user names a meeting, generated titles must no longer replace it.
ALTER TABLE sessions ADD COLUMN title_user_owned INTEGER NOT NULL DEFAULT 0 CHECK (title_user_owned IN (0, 1));
