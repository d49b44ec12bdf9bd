ALTER TABLE projects ADD COLUMN project_class TEXT;
