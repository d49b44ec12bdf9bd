ALTER TABLE screen_frames ADD COLUMN focus_x INTEGER;
ALTER TABLE screen_frames ADD COLUMN focus_y INTEGER;
ALTER TABLE screen_frames ADD COLUMN focus_width INTEGER;
ALTER TABLE screen_frames ADD COLUMN focus_height INTEGER;
