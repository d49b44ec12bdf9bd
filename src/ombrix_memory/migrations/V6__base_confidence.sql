ALTER TABLE people ADD COLUMN base_confidence REAL NOT NULL DEFAULT 0.0;
ALTER TABLE projects ADD COLUMN base_confidence REAL NOT NULL DEFAULT 0.0;
ALTER TABLE commitments ADD COLUMN base_confidence REAL NOT NULL DEFAULT 0.0;
ALTER TABLE open_loops ADD COLUMN base_confidence REAL NOT NULL DEFAULT 0.0;

-- Rows written before decay existed show their undecayed confidence.
UPDATE people SET base_confidence = confidence;
UPDATE projects SET base_confidence = confidence;
UPDATE commitments SET base_confidence = confidence;
UPDATE open_loops SET base_confidence = confidence;
