ALTER TABLE state_provenance ADD COLUMN quote TEXT;
ALTER TABLE state_provenance ADD COLUMN batch_reviewed INTEGER NOT NULL DEFAULT 0 CHECK (batch_reviewed IN (0, 1));

CREATE INDEX idx_state_provenance_reviewed ON state_provenance (state_table, state_id, event_id) WHERE batch_reviewed = 1;

ALTER TABLE people ADD COLUMN wording_edited INTEGER NOT NULL DEFAULT 0 CHECK (wording_edited IN (0, 1));
ALTER TABLE projects ADD COLUMN wording_edited INTEGER NOT NULL DEFAULT 0 CHECK (wording_edited IN (0, 1));
ALTER TABLE commitments ADD COLUMN wording_edited INTEGER NOT NULL DEFAULT 0 CHECK (wording_edited IN (0, 1));
ALTER TABLE open_loops ADD COLUMN wording_edited INTEGER NOT NULL DEFAULT 0 CHECK (wording_edited IN (0, 1));
