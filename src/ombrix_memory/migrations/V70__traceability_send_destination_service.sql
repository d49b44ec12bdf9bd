-- Older confirmed sends recorded the recipient, channel or title as destination; only the service may be kept.
UPDATE traceability_log
SET destination = CASE purpose
    WHEN 'integration.send_email' THEN 'gmail'
    WHEN 'integration.post_message' THEN 'slack'
    WHEN 'integration.add_reaction' THEN 'slack'
    WHEN 'integration.create_calendar_event' THEN 'gcal'
    WHEN 'integration.update_calendar_event' THEN 'gcal'
    WHEN 'integration.post_comment' THEN 'github'
    WHEN 'integration.create_document' THEN 'gdrive'
    WHEN 'integration.update_document' THEN 'notion'
    WHEN 'integration.change_issue_status' THEN 'linear'
END
WHERE purpose IN (
    'integration.send_email',
    'integration.post_message',
    'integration.add_reaction',
    'integration.create_calendar_event',
    'integration.update_calendar_event',
    'integration.post_comment',
    'integration.create_document',
    'integration.update_document',
    'integration.change_issue_status'
);
