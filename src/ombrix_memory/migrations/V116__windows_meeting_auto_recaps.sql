CREATE TABLE windows_meeting_auto_recaps (
  session_id INTEGER PRIMARY KEY REFERENCES sessions (id) ON DELETE CASCADE
) STRICT;
