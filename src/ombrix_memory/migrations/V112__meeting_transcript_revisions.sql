-- A content-free change counter per session transcript: readers compare (lineage, revision)
-- across transactions without holding any of the text.
CREATE TABLE meeting_transcript_revisions (
  session_id INTEGER PRIMARY KEY REFERENCES sessions (id) ON DELETE CASCADE ON UPDATE CASCADE,
  lineage TEXT NOT NULL DEFAULT (lower(hex(randomblob(16)))) CHECK (length(lineage) = 32 AND lineage NOT GLOB '*[^0-9a-f]*'),
  revision INTEGER NOT NULL DEFAULT 1 CHECK (revision > 0 AND typeof(revision) = 'integer')
) STRICT;
INSERT INTO meeting_transcript_revisions(session_id) SELECT id FROM sessions;

CREATE TRIGGER meeting_transcript_revision_session_ai AFTER INSERT ON sessions
BEGIN
  -- A reused id starts a new lineage.
  INSERT OR REPLACE INTO meeting_transcript_revisions (session_id) VALUES (NEW.id);
END;
CREATE TRIGGER meeting_transcript_revision_session_au AFTER UPDATE ON sessions
BEGIN
  UPDATE meeting_transcript_revisions SET revision = revision + 1
  WHERE session_id IN (OLD.id, NEW.id);
END;
CREATE TRIGGER meeting_transcript_revision_session_ad AFTER DELETE ON sessions
BEGIN
  DELETE FROM meeting_transcript_revisions WHERE session_id = OLD.id;
END;
-- The "before" triggers count rows that a REPLACE conflict removes without firing delete triggers.
CREATE TRIGGER meeting_transcript_revision_segment_bi BEFORE INSERT ON transcript_segments
BEGIN
  UPDATE meeting_transcript_revisions SET revision = revision + 1
  WHERE session_id IN (SELECT session_id FROM transcript_segments WHERE id = NEW.id);
END;
CREATE TRIGGER meeting_transcript_revision_segment_bu BEFORE UPDATE ON transcript_segments
BEGIN
  UPDATE meeting_transcript_revisions SET revision = revision + 1
  WHERE session_id IN (SELECT session_id FROM transcript_segments WHERE id = NEW.id AND id <> OLD.id);
END;
CREATE TRIGGER meeting_transcript_revision_segment_ai AFTER INSERT ON transcript_segments
BEGIN
  UPDATE meeting_transcript_revisions SET revision = revision + 1
  WHERE session_id = NEW.session_id;
END;
CREATE TRIGGER meeting_transcript_revision_segment_au AFTER UPDATE ON transcript_segments
BEGIN
  UPDATE meeting_transcript_revisions SET revision = revision + 1
  WHERE session_id IN (OLD.session_id, NEW.session_id);
END;
CREATE TRIGGER meeting_transcript_revision_segment_ad AFTER DELETE ON transcript_segments
BEGIN
  UPDATE meeting_transcript_revisions SET revision = revision + 1
  WHERE session_id = OLD.session_id;
END;
CREATE TRIGGER meeting_transcript_revision_speaker_bi BEFORE INSERT ON session_speakers
BEGIN
  UPDATE meeting_transcript_revisions SET revision = revision + 1
  WHERE session_id IN (
    SELECT session_id FROM session_speakers
    WHERE id = NEW.id OR (session_id = NEW.session_id AND speaker_key = NEW.speaker_key));
END;
CREATE TRIGGER meeting_transcript_revision_speaker_bu BEFORE UPDATE ON session_speakers
BEGIN
  UPDATE meeting_transcript_revisions SET revision = revision + 1
  WHERE session_id IN (
    SELECT session_id FROM session_speakers
    WHERE id <> OLD.id AND (id = NEW.id OR (session_id = NEW.session_id AND speaker_key = NEW.speaker_key)));
END;
CREATE TRIGGER meeting_transcript_revision_speaker_ai AFTER INSERT ON session_speakers
BEGIN
  UPDATE meeting_transcript_revisions SET revision = revision + 1
  WHERE session_id = NEW.session_id;
END;
CREATE TRIGGER meeting_transcript_revision_speaker_au AFTER UPDATE ON session_speakers
BEGIN
  UPDATE meeting_transcript_revisions SET revision = revision + 1
  WHERE session_id IN (OLD.session_id, NEW.session_id);
END;
CREATE TRIGGER meeting_transcript_revision_speaker_ad AFTER DELETE ON session_speakers
BEGIN
  UPDATE meeting_transcript_revisions SET revision = revision + 1
  WHERE session_id = OLD.session_id;
END;
