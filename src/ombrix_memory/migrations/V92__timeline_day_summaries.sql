CREATE TABLE timeline_day_summaries (
    period_start_ms INTEGER NOT NULL,
    period_end_ms INTEGER NOT NULL,
    input_digest TEXT NOT NULL,
    bullets_json TEXT NOT NULL,
    follow_ups_json TEXT NOT NULL,
    generated_at_ms INTEGER NOT NULL,
    CHECK (period_start_ms < period_end_ms),
    PRIMARY KEY (period_start_ms, period_end_ms)
) STRICT;
