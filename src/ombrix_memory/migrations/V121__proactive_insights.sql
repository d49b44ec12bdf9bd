CREATE TABLE proactive_insights (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  local_date TEXT NOT NULL,
  hour_slot INTEGER NOT NULL UNIQUE,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  state TEXT NOT NULL CHECK (state IN ('preparing','skipped','ready','seen','dismissed')),
  body TEXT NOT NULL DEFAULT '',
  prompt TEXT NOT NULL DEFAULT '',
  delivered_at INTEGER,
  CHECK (expires_at > created_at)
) STRICT;

CREATE TABLE proactive_insight_sources (
  insight_id INTEGER NOT NULL REFERENCES proactive_insights(id) ON DELETE CASCADE,
  event_id INTEGER NOT NULL REFERENCES event_log(id) ON DELETE CASCADE,
  digest TEXT NOT NULL,
  PRIMARY KEY (insight_id, event_id)
) STRICT;

CREATE TABLE proactive_delivery_days (
  local_date TEXT PRIMARY KEY,
  delivered_at INTEGER NOT NULL
) STRICT;

CREATE TRIGGER proactive_insight_source_changed AFTER UPDATE OF content ON event_log BEGIN
  DELETE FROM proactive_insights
  WHERE id IN (SELECT s.insight_id FROM proactive_insight_sources AS s WHERE s.event_id = new.id);
END;

-- An insight stands on all of its evidence: losing one cited event withdraws the whole insight.
CREATE TRIGGER proactive_insight_source_deleted
AFTER DELETE ON proactive_insight_sources
BEGIN
  DELETE FROM proactive_insights WHERE id = old.insight_id;
END;
