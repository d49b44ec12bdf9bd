ALTER TABLE screen_frames ADD COLUMN screen_text_event_id INTEGER;
