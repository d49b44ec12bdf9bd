CREATE TABLE writing_browser_observation_sources (
    outcome_id INTEGER PRIMARY KEY REFERENCES writing_browser_sources (outcome_id) ON DELETE CASCADE,
    version INTEGER NOT NULL CHECK(version=1),
    capability_binding TEXT NOT NULL CHECK(length(capability_binding)=64 AND capability_binding NOT GLOB '*[^0-9a-f]*')
) STRICT;
