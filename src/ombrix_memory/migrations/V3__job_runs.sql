CREATE TABLE job_runs (
    id INTEGER PRIMARY KEY,
    cycle_id TEXT NOT NULL,
    kind TEXT NOT NULL,
    state TEXT NOT NULL CHECK (state IN ('pending', 'running', 'done', 'failed')),
    input_from_ts INTEGER NOT NULL,
    input_to_ts INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    UNIQUE (cycle_id, kind)
) STRICT;
CREATE INDEX idx_job_runs_cycle ON job_runs (cycle_id);
CREATE INDEX idx_job_runs_recent ON job_runs (updated_at DESC, cycle_id, id DESC);
