CREATE TABLE mail_triage_settings (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  enabled INTEGER NOT NULL DEFAULT 1 CHECK (enabled IN (0, 1))
) STRICT;
-- Switched on, so a database upgraded to this version keeps triaging mail.
INSERT INTO mail_triage_settings (id, enabled) VALUES (1, 1);
