CREATE TABLE lesson_distill_meta (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    last_processed_feedback_id INTEGER NOT NULL DEFAULT 0
) STRICT;
INSERT INTO lesson_distill_meta (id, last_processed_feedback_id) VALUES (1, 0);
