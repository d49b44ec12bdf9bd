ALTER TABLE brief_generation ADD COLUMN expected_custom_id TEXT;
ALTER TABLE brief_generation ADD COLUMN submitted_at INTEGER;
