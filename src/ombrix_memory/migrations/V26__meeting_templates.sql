ALTER TABLE sessions ADD COLUMN template TEXT;
ALTER TABLE meeting_recaps ADD COLUMN sections TEXT;
