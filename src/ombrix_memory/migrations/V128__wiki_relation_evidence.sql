CREATE TABLE wiki_relation_evidence (
    from_key TEXT NOT NULL,
    to_key TEXT NOT NULL,
    kind TEXT NOT NULL CHECK (kind IN ('owns', 'uses', 'depends_on', 'works_on')),
    event_id INTEGER NOT NULL REFERENCES event_log (id) ON DELETE CASCADE,
    quote TEXT NOT NULL CHECK (length(CAST(quote AS BLOB)) BETWEEN 1 AND 800),
    PRIMARY KEY (from_key, to_key, kind, event_id),
    CHECK (from_key <> to_key)
) STRICT, WITHOUT ROWID;
CREATE INDEX idx_wiki_relation_target ON wiki_relation_evidence (to_key);
CREATE INDEX idx_wiki_relation_event ON wiki_relation_evidence (event_id);

CREATE TRIGGER wiki_relation_event_edit AFTER UPDATE OF content ON event_log
WHEN new.content <> old.content
BEGIN
  DELETE FROM wiki_relation_evidence WHERE event_id = new.id;
END;

-- Relation evidence is kept only while both endpoints exist and stay linked to the event.
CREATE TRIGGER wiki_relation_delete_people AFTER DELETE ON people
BEGIN
  DELETE FROM wiki_relation_evidence WHERE from_key = 'person-' || old.id OR to_key = 'person-' || old.id;
END;

CREATE TRIGGER wiki_relation_delete_projects AFTER DELETE ON projects
BEGIN
  DELETE FROM wiki_relation_evidence WHERE from_key = 'project-' || old.id OR to_key = 'project-' || old.id;
END;

-- A duplicate link keeps the evidence until the last one goes.
CREATE TRIGGER wiki_relation_unlink_state AFTER DELETE ON state_provenance
WHEN old.state_table IN ('people', 'projects')
  AND NOT EXISTS (SELECT 1 FROM state_provenance
                  WHERE state_table = old.state_table AND state_id = old.state_id AND event_id = old.event_id)
BEGIN
  DELETE FROM wiki_relation_evidence
  WHERE event_id = old.event_id
    AND (from_key = CASE old.state_table WHEN 'people' THEN 'person-' ELSE 'project-' END || old.state_id
         OR to_key = CASE old.state_table WHEN 'people' THEN 'person-' ELSE 'project-' END || old.state_id);
END;

-- Relation evidence is kept only while both endpoints exist and stay linked to the event.
CREATE TRIGGER wiki_relation_delete_knowledge_entities
AFTER DELETE ON knowledge_entities
BEGIN
    DELETE FROM wiki_relation_evidence
    WHERE from_key = 'knowledge-' || old.id OR to_key = 'knowledge-' || old.id;
END;

CREATE TRIGGER wiki_relation_unlink_knowledge
AFTER DELETE ON knowledge_provenance
BEGIN
    DELETE FROM wiki_relation_evidence
    WHERE event_id = old.event_id
      AND (from_key = 'knowledge-' || old.entity_id OR to_key = 'knowledge-' || old.entity_id);
END;
