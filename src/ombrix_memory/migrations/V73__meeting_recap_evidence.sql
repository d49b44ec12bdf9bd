ALTER TABLE meeting_recaps ADD COLUMN evidence TEXT;
