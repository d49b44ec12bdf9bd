-- The accessibility event keeps its own retention; losing it only drops the link.
ALTER TABLE screen_frames ADD COLUMN accessibility_event_id INTEGER REFERENCES event_log (id) ON DELETE SET NULL;
CREATE INDEX idx_screen_frames_accessibility_event ON screen_frames (accessibility_event_id) WHERE accessibility_event_id IS NOT NULL;
