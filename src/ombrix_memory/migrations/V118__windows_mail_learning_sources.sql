ALTER TABLE windows_mail_batch_sources ADD COLUMN learning_authority TEXT CHECK (learning_authority IS NULL OR length(learning_authority) = 64);

CREATE TABLE windows_mail_feedback_sources (
  feedback_id INTEGER PRIMARY KEY REFERENCES mail_triage_feedback(id) ON DELETE CASCADE,
  feedback_event_id INTEGER NOT NULL UNIQUE REFERENCES feedback_events(id) ON DELETE CASCADE,
  event_id INTEGER NOT NULL REFERENCES event_log(id) ON DELETE CASCADE,
  thread_key TEXT NOT NULL,
  owner_digest TEXT NOT NULL CHECK (length(owner_digest) = 64),
  source_fingerprint TEXT NOT NULL CHECK (length(source_fingerprint) = 64),
  metadata_digest TEXT NOT NULL CHECK (length(metadata_digest) = 64),
  feedback_digest TEXT NOT NULL CHECK (length(feedback_digest) = 64),
  sender_domain TEXT NOT NULL,
  counterpart_digest TEXT NOT NULL CHECK (length(counterpart_digest) = 64)
) STRICT;
CREATE INDEX windows_mail_feedback_owner ON windows_mail_feedback_sources (owner_digest, feedback_id);
CREATE INDEX windows_mail_feedback_event ON windows_mail_feedback_sources (event_id);

CREATE TABLE windows_mail_lesson_sources (
  lesson_id INTEGER PRIMARY KEY REFERENCES lessons(id) ON DELETE CASCADE,
  owner_digest TEXT NOT NULL CHECK (length(owner_digest) = 64),
  instruction_digest TEXT NOT NULL CHECK (length(instruction_digest) = 64),
  authoring TEXT NOT NULL CHECK (authoring IN ('corrections', 'reviewed_instruction')),
  event_id INTEGER REFERENCES event_log(id) ON DELETE CASCADE,
  metadata_digest TEXT,
  CHECK (
    (authoring = 'corrections' AND event_id IS NULL AND metadata_digest IS NULL)
    OR (authoring = 'reviewed_instruction' AND event_id IS NOT NULL AND metadata_digest IS NOT NULL AND length(metadata_digest) = 64)
  )
) STRICT;
CREATE INDEX windows_mail_lesson_owner ON windows_mail_lesson_sources (owner_digest, lesson_id);
CREATE INDEX windows_mail_lesson_event ON windows_mail_lesson_sources (event_id);

CREATE TABLE windows_mail_sender_rule_sources (
  rule_id INTEGER PRIMARY KEY REFERENCES mail_sender_rules(id) ON DELETE CASCADE,
  owner_digest TEXT NOT NULL CHECK (length(owner_digest) = 64),
  rule_digest TEXT NOT NULL CHECK (length(rule_digest) = 64)
) STRICT;

CREATE TABLE windows_mail_sender_rule_feedback (
  rule_id INTEGER NOT NULL REFERENCES windows_mail_sender_rule_sources(rule_id) ON DELETE CASCADE,
  feedback_id INTEGER NOT NULL REFERENCES windows_mail_feedback_sources(feedback_id) ON DELETE CASCADE,
  PRIMARY KEY (rule_id, feedback_id)
) STRICT;

CREATE TRIGGER windows_mail_learning_event_changed
AFTER UPDATE OF source, kind, app_bundle_id, window_title, thread_key, content, content_hash ON event_log
WHEN old.source IS NOT new.source OR old.kind IS NOT new.kind OR old.app_bundle_id IS NOT new.app_bundle_id
  OR old.window_title IS NOT new.window_title OR old.thread_key IS NOT new.thread_key
  OR old.content IS NOT new.content OR old.content_hash IS NOT new.content_hash
BEGIN
  DELETE FROM windows_mail_feedback_sources WHERE event_id = new.id;
  DELETE FROM windows_mail_lesson_sources WHERE event_id = new.id;
END;

-- Feedback events and lessons that belong to the other platform's mail lane;
-- the ordinary learners leave them out.
CREATE VIEW windows_mail_learning_feedback (feedback_event_id) AS
  SELECT id FROM feedback_events WHERE scope_ref LIKE 'windows-mail:%'
  UNION
  SELECT feedback_event_id FROM windows_mail_feedback_sources;

CREATE VIEW windows_mail_learning_lessons (lesson_id) AS
  SELECT id FROM lessons WHERE scope_ref LIKE 'windows-mail:%'
  UNION
  SELECT lesson_id FROM windows_mail_lesson_sources
  UNION
  SELECT lesson_id FROM lesson_provenance
  WHERE feedback_event_id IN (SELECT feedback_event_id FROM windows_mail_learning_feedback);
