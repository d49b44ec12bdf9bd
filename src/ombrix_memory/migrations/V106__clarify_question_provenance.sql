CREATE TABLE skill_run_generations (
  run_id INTEGER PRIMARY KEY REFERENCES skill_runs(id) ON DELETE CASCADE,
  generation INTEGER NOT NULL CHECK (generation > 0)
) STRICT;

CREATE TABLE clarify_question_provenance (
  question_id INTEGER PRIMARY KEY REFERENCES clarify_questions(id) ON DELETE CASCADE,
  run_id INTEGER NOT NULL REFERENCES skill_runs(id) ON DELETE CASCADE,
  run_generation INTEGER NOT NULL CHECK (run_generation > 0),
  body_sha256 TEXT NOT NULL CHECK (length(body_sha256) = 64 AND body_sha256 NOT GLOB '*[^0-9a-f]*'),
  evidence_json TEXT NOT NULL CHECK (length(CAST(evidence_json AS BLOB)) <= 16384),
  account_sha256 TEXT NOT NULL CHECK (length(account_sha256) = 64 AND account_sha256 NOT GLOB '*[^0-9a-f]*'),
  profile_sha256 TEXT NOT NULL CHECK (length(profile_sha256) = 64 AND profile_sha256 NOT GLOB '*[^0-9a-f]*'),
  root_sha256 TEXT NOT NULL CHECK (length(root_sha256) = 64 AND root_sha256 NOT GLOB '*[^0-9a-f]*'),
  reset_sha256 TEXT NOT NULL CHECK (length(reset_sha256) = 64 AND reset_sha256 NOT GLOB '*[^0-9a-f]*')
) STRICT;

CREATE TRIGGER skill_run_generation_advance
AFTER UPDATE OF status ON skill_runs
WHEN old.status <> 'running' AND new.status = 'running'
BEGIN
  INSERT INTO skill_run_generations (run_id, generation) VALUES (new.id, 1)
  ON CONFLICT (run_id) DO UPDATE SET generation = generation + 1;
END;

CREATE TRIGGER clarify_question_provenance_matches_question
BEFORE INSERT ON clarify_question_provenance
WHEN NOT EXISTS (SELECT 1 FROM clarify_questions WHERE id = new.question_id AND run_kind = 'skill_run' AND run_id = new.run_id)
BEGIN
  SELECT RAISE(ABORT, 'clarify question provenance identity mismatch');
END;

CREATE TRIGGER clarify_question_provenance_immutable
BEFORE UPDATE ON clarify_question_provenance
BEGIN
  SELECT RAISE(ABORT, 'clarify_question_provenance is immutable');
END;

-- Once a question has provenance, what was asked stays as asked; status, answer and resolution stay writable.
CREATE TRIGGER clarify_question_body_immutable
BEFORE UPDATE OF run_kind, run_id, question, options, free_text, created_at, deadline_at ON clarify_questions
WHEN EXISTS (SELECT 1 FROM clarify_question_provenance WHERE question_id = old.id)
BEGIN
  SELECT RAISE(ABORT, 'clarify question body is immutable');
END;
