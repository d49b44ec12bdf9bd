CREATE INDEX idx_mail_triage_open_loop ON mail_triage (open_loop_id, stage) WHERE open_loop_id IS NOT NULL;
CREATE INDEX idx_mail_triage_recent ON mail_triage (updated_at_ms DESC, thread_key);
