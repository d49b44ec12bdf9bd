ALTER TABLE commitments ADD COLUMN deferred_until INTEGER;
ALTER TABLE open_loops ADD COLUMN deferred_until INTEGER;
