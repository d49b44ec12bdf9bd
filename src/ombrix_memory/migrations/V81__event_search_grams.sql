-- Only "which events contain this token" is stored: no positions, no sizes.
CREATE VIRTUAL TABLE event_grams_fts USING fts5(
  grams,
  detail = 'none',
  columnsize = 0,
  tokenize = 'unicode61 remove_diacritics 0'
);
INSERT INTO event_grams_fts (event_grams_fts, rank) VALUES ('pgsz', 3960);

CREATE TABLE event_grams_pending (
  event_id INTEGER PRIMARY KEY
) STRICT;

CREATE TABLE event_grams_backfill (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  next_event_id INTEGER NOT NULL
) STRICT;

-- Every event that predates the gram index may still lack grams; the cursor walks down to 0.
INSERT INTO event_grams_backfill (id, next_event_id) VALUES (1, COALESCE((SELECT MAX(id) FROM event_log), 0));

CREATE TRIGGER event_log_grams_ai AFTER INSERT ON event_log BEGIN
  INSERT OR IGNORE INTO event_grams_pending (event_id) VALUES (new.id);
END;
CREATE TRIGGER event_log_grams_ad AFTER DELETE ON event_log BEGIN
  DELETE FROM event_grams_fts WHERE rowid = old.id;
  DELETE FROM event_grams_pending WHERE event_id = old.id;
END;
CREATE TRIGGER event_log_grams_au AFTER UPDATE OF content, window_title ON event_log BEGIN
  DELETE FROM event_grams_fts WHERE rowid = old.id;
  INSERT OR IGNORE INTO event_grams_pending (event_id) VALUES (new.id);
END;
