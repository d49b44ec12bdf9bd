CREATE INDEX idx_screen_frames_event ON screen_frames (event_id);

CREATE INDEX idx_period_summary_event_provenance_event ON period_summary_event_provenance (event_id);
CREATE INDEX idx_period_summaries_end ON period_summaries (period_end_ms, period_start_ms);
CREATE INDEX idx_period_summary_shard_runs_end ON period_summary_shard_runs (period_end_ms, period_start_ms);
