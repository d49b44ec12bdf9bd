-- Covers every column the timeline filters on, with id second so (created_at_ms, id) order comes from the index.
CREATE INDEX idx_screen_frames_timeline ON screen_frames (created_at_ms, id, event_id, accessibility_event_id, app_bundle_id);
