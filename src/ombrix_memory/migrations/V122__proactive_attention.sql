CREATE TABLE proactive_attention (
  insight_id INTEGER NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('review','shown','opened','dismissed')),
  topic_key TEXT NOT NULL,
  at INTEGER NOT NULL,
  PRIMARY KEY (insight_id, kind)
) STRICT;

CREATE INDEX proactive_attention_time ON proactive_attention (kind, at);

ALTER TABLE proactive_insights ADD COLUMN topic_key TEXT NOT NULL DEFAULT '';

-- Seed the attention log from what earlier builds recorded, so the interruption and review budgets carry over.
INSERT INTO proactive_attention (insight_id, kind, topic_key, at)
SELECT id, 'review', '', created_at FROM proactive_insights;

INSERT INTO proactive_attention (insight_id, kind, topic_key, at)
SELECT id, 'shown', '', delivered_at FROM proactive_insights WHERE delivered_at IS NOT NULL;

INSERT INTO proactive_attention (insight_id, kind, topic_key, at)
SELECT id, 'dismissed', '', delivered_at FROM proactive_insights WHERE state = 'dismissed' AND delivered_at IS NOT NULL;

-- Days delivered without an insight row left behind: negative ids never collide with real insights.
INSERT INTO proactive_attention (insight_id, kind, topic_key, at)
SELECT -d.rowid, 'shown', '', d.delivered_at FROM proactive_delivery_days AS d
WHERE NOT EXISTS (SELECT 1 FROM proactive_attention AS a WHERE a.kind = 'shown' AND a.at = d.delivered_at);
