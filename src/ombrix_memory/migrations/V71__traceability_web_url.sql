ALTER TABLE traceability_log ADD COLUMN url TEXT;
