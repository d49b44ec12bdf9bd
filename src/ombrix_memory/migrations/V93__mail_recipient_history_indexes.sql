CREATE INDEX idx_mail_messages_sender_date ON mail_messages (from_addr, internal_date_ms DESC, message_id DESC);
CREATE INDEX idx_mail_messages_sent_date ON mail_messages (internal_date_ms DESC, message_id DESC) WHERE is_from_me = 1;
