CREATE INDEX idx_over_cap_commitments ON commitments (id) WHERE user_pinned = 0 AND (confidence > 0.4 OR base_confidence > 0.4);
CREATE INDEX idx_over_cap_loops ON open_loops (id) WHERE user_pinned = 0 AND (confidence > 0.4 OR base_confidence > 0.4);
CREATE INDEX idx_fading_commitments ON commitments (last_evidence_at) WHERE user_pinned = 0 AND status IN ('open', 'overdue');
CREATE INDEX idx_fading_loops ON open_loops (last_evidence_at) WHERE user_pinned = 0 AND status = 'open';
