CREATE TABLE dictation_stats (
  id INTEGER PRIMARY KEY,
  ended_at_ms INTEGER NOT NULL,
  words INTEGER NOT NULL CHECK (words >= 0),
  characters INTEGER NOT NULL DEFAULT 0 CHECK (characters >= 0),
  speech_ms INTEGER NOT NULL CHECK (speech_ms >= 0)
);
CREATE INDEX idx_dictation_stats_ended_at_ms ON dictation_stats (ended_at_ms);
