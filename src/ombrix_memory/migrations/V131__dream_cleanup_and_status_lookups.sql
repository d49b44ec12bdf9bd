CREATE INDEX idx_people_updated_at ON people (updated_at);
CREATE INDEX idx_projects_updated_at ON projects (updated_at);
CREATE INDEX idx_commitments_updated_at ON commitments (updated_at);
CREATE INDEX idx_open_loops_updated_at ON open_loops (updated_at);

CREATE INDEX idx_knowledge_entities_updated_at ON knowledge_entities (updated_at);

CREATE INDEX idx_dream_inputs_event_owner ON dream_cycle_inputs (event_id, cycle_id);
CREATE INDEX idx_dream_invalid_result_collections ON dream_result_collections (cycle_id) WHERE invalidated = 1 AND applying = 0;
