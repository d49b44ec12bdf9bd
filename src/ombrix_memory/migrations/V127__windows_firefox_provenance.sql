-- Firefox rows keep the Chromium name in provider, so the original CHECKs stay valid.
ALTER TABLE event_browser_provenance ADD COLUMN source_provider TEXT CHECK (source_provider = 'windows-uia-firefox-document-v1');
ALTER TABLE screen_frame_browser_provenance ADD COLUMN source_provider TEXT CHECK (source_provider = 'windows-wgc-display-uia-firefox-v1');
ALTER TABLE visual_event_browser_provenance ADD COLUMN source_provider TEXT CHECK (source_provider = 'windows-wgc-display-uia-firefox-v1');
