CREATE TABLE timeline_chat_lines (
    id INTEGER PRIMARY KEY,
    thread_id INTEGER NOT NULL REFERENCES chat_threads (id) ON DELETE CASCADE,
    period_start_ms INTEGER NOT NULL,
    period_end_ms INTEGER NOT NULL,
    line TEXT NOT NULL,
    CHECK (period_start_ms < period_end_ms)
) STRICT;
CREATE INDEX idx_timeline_chat_lines_period ON timeline_chat_lines (period_start_ms, period_end_ms);
CREATE INDEX idx_timeline_chat_lines_thread ON timeline_chat_lines (thread_id);
