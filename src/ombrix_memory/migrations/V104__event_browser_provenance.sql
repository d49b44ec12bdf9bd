CREATE TABLE event_browser_provenance (
  event_id INTEGER PRIMARY KEY REFERENCES event_log (id) ON DELETE CASCADE,
  host TEXT NOT NULL CHECK (length(CAST(host AS BLOB)) BETWEEN 1 AND 253),
  provider TEXT NOT NULL CHECK (provider = 'windows-uia-chromium-document-v1'),
  attribution_sha256 TEXT NOT NULL CHECK (length(attribution_sha256) = 64 AND attribution_sha256 NOT GLOB '*[^0-9a-f]*'),
  body_sha256 TEXT NOT NULL CHECK (length(body_sha256) = 64 AND body_sha256 NOT GLOB '*[^0-9a-f]*')
) STRICT;
