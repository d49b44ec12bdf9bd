INSERT INTO event_fts (event_fts, rank) VALUES ('pgsz', 3960);

-- A full leaf must fit in one encrypted page.
INSERT INTO search_documents_fts (search_documents_fts, rank) VALUES ('pgsz', 3960);

INSERT INTO knowledge_entities_fts (knowledge_entities_fts, rank) VALUES ('pgsz', 3960);
