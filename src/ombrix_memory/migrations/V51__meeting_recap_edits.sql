ALTER TABLE meeting_recaps ADD COLUMN edited_at INTEGER;
