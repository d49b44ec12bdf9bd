CREATE INDEX idx_job_runs_latest_in_cycle ON job_runs (cycle_id, updated_at DESC, id DESC);

-- Covers the pending listing's read of the small active queue in date order.
CREATE INDEX idx_brief_pending_dates ON brief_generation (date, state, created_at, updated_at) WHERE state IN ('pending','processing','submitting','uncertain');
CREATE INDEX idx_wrap_pending_dates ON wrap_generation (date, state, created_at, updated_at) WHERE state IN ('pending','processing','submitting','uncertain');

-- Roster revision tokens: any change of who exists or what they are called renews the token.
CREATE TRIGGER exact_people_names_insert AFTER INSERT ON people
BEGIN
  INSERT INTO memory_markers (key, value) VALUES ('exact_names:people', random())
    ON CONFLICT (key) DO UPDATE SET value = excluded.value;
END;

CREATE TRIGGER exact_people_names_delete AFTER DELETE ON people
BEGIN
  INSERT INTO memory_markers (key, value) VALUES ('exact_names:people', random())
    ON CONFLICT (key) DO UPDATE SET value = excluded.value;
END;

CREATE TRIGGER exact_people_names_update AFTER UPDATE OF id, display_name, aliases ON people
WHEN old.id IS NOT new.id OR old.display_name IS NOT new.display_name OR old.aliases IS NOT new.aliases
BEGIN
  INSERT INTO memory_markers (key, value) VALUES ('exact_names:people', random())
    ON CONFLICT (key) DO UPDATE SET value = excluded.value;
END;

CREATE TRIGGER exact_projects_names_insert AFTER INSERT ON projects
BEGIN
  INSERT INTO memory_markers (key, value) VALUES ('exact_names:projects', random())
    ON CONFLICT (key) DO UPDATE SET value = excluded.value;
END;

CREATE TRIGGER exact_projects_names_delete AFTER DELETE ON projects
BEGIN
  INSERT INTO memory_markers (key, value) VALUES ('exact_names:projects', random())
    ON CONFLICT (key) DO UPDATE SET value = excluded.value;
END;

CREATE TRIGGER exact_projects_names_update AFTER UPDATE OF id, name, aliases ON projects
WHEN old.id IS NOT new.id OR old.name IS NOT new.name OR old.aliases IS NOT new.aliases
BEGIN
  INSERT INTO memory_markers (key, value) VALUES ('exact_names:projects', random())
    ON CONFLICT (key) DO UPDATE SET value = excluded.value;
END;
