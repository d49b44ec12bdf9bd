CREATE TABLE search_document_embeddings (
  document_id INTEGER PRIMARY KEY REFERENCES search_documents (id) ON DELETE CASCADE,
  content_digest TEXT NOT NULL,
  embedded_at_ms INTEGER NOT NULL
) STRICT;
CREATE VIRTUAL TABLE search_document_vec
USING vec0(embedding float[384]);

-- A vector is only valid for the content it was made from.
CREATE TRIGGER search_document_vectors_ad AFTER DELETE ON search_documents
BEGIN
  DELETE FROM search_document_vec WHERE rowid = old.id;
END;

CREATE TRIGGER search_document_vectors_au AFTER UPDATE OF content_digest, is_dirty ON search_documents
WHEN new.content_digest IS NOT old.content_digest OR new.is_dirty <> 0
BEGIN
  DELETE FROM search_document_vec WHERE rowid = old.id;
  DELETE FROM search_document_embeddings WHERE document_id = old.id;
END;
