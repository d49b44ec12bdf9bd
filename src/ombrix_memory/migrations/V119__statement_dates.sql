ALTER TABLE event_log ADD COLUMN window_key TEXT;
CREATE INDEX idx_event_window_key ON event_log (app_bundle_id, window_key, id);
CREATE INDEX idx_event_window_pending ON event_log (id) WHERE window_key IS NULL AND source IN ('capture', 'screen_ocr', 'screen_text');

ALTER TABLE state_provenance ADD COLUMN statement_day INTEGER;
ALTER TABLE state_provenance ADD COLUMN statement_date_quote TEXT;
ALTER TABLE state_provenance ADD COLUMN statement_clock TEXT;
