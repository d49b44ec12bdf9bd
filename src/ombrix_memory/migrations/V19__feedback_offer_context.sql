ALTER TABLE feedback_events ADD COLUMN surface TEXT CHECK (surface IS NULL OR surface IN ('notch', 'option_key', 'chat', 'recap', 'api'));
ALTER TABLE feedback_events ADD COLUMN rank INTEGER;
ALTER TABLE feedback_events ADD COLUMN context_app TEXT;
ALTER TABLE feedback_events ADD COLUMN latency_ms INTEGER;
CREATE INDEX idx_feedback_events_kind_ts ON feedback_events (action_kind, ts_ms);
