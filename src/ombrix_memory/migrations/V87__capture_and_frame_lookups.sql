CREATE INDEX idx_event_log_source_app ON event_log (source, app_bundle_id);

-- Frame sizes apart from the pictures, so storage totals never read the JPEG pages.
CREATE TABLE screen_frame_sizes (
  frame_id INTEGER PRIMARY KEY,
  created_at_ms INTEGER NOT NULL,
  bytes INTEGER NOT NULL
) STRICT;
INSERT INTO screen_frame_sizes (frame_id, created_at_ms, bytes)
SELECT id, created_at_ms, length(bytes) FROM screen_frames;
CREATE INDEX idx_screen_frames_screen_text_event ON screen_frames (screen_text_event_id) WHERE screen_text_event_id IS NOT NULL;

CREATE TRIGGER screen_frame_sizes_ai AFTER INSERT ON screen_frames
BEGIN
  INSERT OR REPLACE INTO screen_frame_sizes (frame_id, created_at_ms, bytes)
  VALUES (NEW.id, NEW.created_at_ms, length(NEW.bytes));
END;
CREATE TRIGGER screen_frame_sizes_ad AFTER DELETE ON screen_frames
BEGIN
  DELETE FROM screen_frame_sizes WHERE frame_id = OLD.id;
END;
CREATE TRIGGER screen_frame_sizes_au AFTER UPDATE OF bytes, created_at_ms ON screen_frames
BEGIN
  UPDATE screen_frame_sizes SET created_at_ms = NEW.created_at_ms, bytes = length(NEW.bytes)
  WHERE frame_id = NEW.id;
END;
