ALTER TABLE work_patterns ADD COLUMN noticed_at INTEGER;
