CREATE TABLE writing_browser_sources (
    outcome_id INTEGER PRIMARY KEY REFERENCES writing_outcome_bindings (outcome_id) ON DELETE CASCADE,
    version INTEGER NOT NULL CHECK(version=1),
    original_binding TEXT NOT NULL CHECK(length(original_binding)=64 AND original_binding NOT GLOB '*[^0-9a-f]*'),
    source_binding TEXT NOT NULL CHECK(length(source_binding)=64 AND source_binding NOT GLOB '*[^0-9a-f]*')
) STRICT;
