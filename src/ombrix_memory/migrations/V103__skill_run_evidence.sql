CREATE TABLE skill_run_evidence (
  run_id INTEGER PRIMARY KEY REFERENCES skill_runs(id) ON DELETE CASCADE,
  evidence_json TEXT NOT NULL CHECK (length(CAST(evidence_json AS BLOB)) <= 16384)
);
