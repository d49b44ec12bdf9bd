ALTER TABLE projects ADD COLUMN aliases TEXT;
