CREATE INDEX idx_open_commitment_deadlines ON commitments (due_at) WHERE status = 'open' AND due_at IS NOT NULL;
