CREATE INDEX idx_legacy_commitment_review ON commitments (last_evidence_at, id) WHERE horizon IS NULL AND user_pinned = 0 AND user_edited_at IS NULL AND base_confidence >= 0.5;
CREATE INDEX idx_legacy_loop_review ON open_loops (last_evidence_at, id) WHERE horizon IS NULL AND user_pinned = 0 AND user_edited_at IS NULL AND base_confidence >= 0.5;
CREATE INDEX idx_legacy_project_pages ON projects (id) WHERE page_dirty = 0 AND page IS NOT NULL AND project_class = 'user_project';
CREATE INDEX idx_legacy_project_names ON projects (id) WHERE aliases IS NOT NULL AND (instr(name, ' · ') > 0 OR instr(name, ' — ') > 0 OR instr(name, ' – ') > 0 OR instr(name, ' | ') > 0);
