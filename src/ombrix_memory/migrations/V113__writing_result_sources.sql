CREATE TABLE writing_result_origins (
    id INTEGER PRIMARY KEY,
    owner_digest TEXT NOT NULL CHECK(length(owner_digest)=64),
    app TEXT NOT NULL CHECK(length(app) BETWEEN 1 AND 256),
    host TEXT CHECK(host IS NULL OR length(host) BETWEEN 1 AND 253),
    native_proof TEXT NOT NULL CHECK(length(native_proof)=64),
    source_revision TEXT NOT NULL CHECK(length(source_revision)=64),
    learning_revision INTEGER NOT NULL CHECK(learning_revision>=0),
    input_digest TEXT CHECK(input_digest IS NULL OR length(input_digest)=64),
    output_digest TEXT NOT NULL CHECK(length(output_digest)=16),
    result_digest TEXT NOT NULL CHECK(length(result_digest)=64),
    result_kind TEXT NOT NULL CHECK(result_kind IN ('applied','unchanged')),
    browser_version INTEGER,
    original_binding TEXT,
    source_binding TEXT,
    CHECK((host IS NULL AND browser_version IS NULL AND original_binding IS NULL AND source_binding IS NULL)
        OR (host IS NOT NULL AND browser_version = 1
            AND original_binding IS NOT NULL AND length(original_binding)=64
            AND source_binding IS NOT NULL AND length(source_binding)=64))
) STRICT;

CREATE TABLE writing_result_examples (
    example_id INTEGER PRIMARY KEY REFERENCES writing_voice_examples (id) ON DELETE CASCADE,
    result_id INTEGER NOT NULL REFERENCES writing_result_origins (id) ON DELETE CASCADE,
    lineage_key TEXT NOT NULL CHECK(length(lineage_key)=64),
    body_digest TEXT NOT NULL CHECK(length(body_digest)=64)
) STRICT;

CREATE TABLE writing_result_outputs (
    app TEXT NOT NULL,
    digest TEXT NOT NULL CHECK(length(digest)=16),
    result_id INTEGER NOT NULL REFERENCES writing_result_origins (id) ON DELETE CASCADE,
    body_digest TEXT NOT NULL CHECK(length(body_digest)=64),
    PRIMARY KEY (app, digest),
    FOREIGN KEY (app, digest) REFERENCES writing_voice_outputs (app, digest) ON DELETE CASCADE
) STRICT;

-- example_id is deliberately no foreign key: a cohort may keep naming an older producer
-- of an example after a later binding replaced it.
CREATE TABLE writing_result_references (
    outcome_id INTEGER NOT NULL REFERENCES writing_outcome_bindings (outcome_id) ON DELETE CASCADE,
    result_id INTEGER NOT NULL REFERENCES writing_result_origins (id) ON DELETE CASCADE,
    example_id INTEGER NOT NULL CHECK(example_id>0),
    lineage_key TEXT NOT NULL CHECK(length(lineage_key)=64),
    PRIMARY KEY (outcome_id, result_id, example_id, lineage_key)
) STRICT;

CREATE TRIGGER writing_result_example_changed AFTER UPDATE OF app, person, text, ts_ms ON writing_voice_examples
BEGIN
    DELETE FROM writing_result_examples WHERE example_id=OLD.id;
END;

CREATE TRIGGER writing_result_output_changed AFTER UPDATE OF app, digest, ts_ms ON writing_voice_outputs
BEGIN
    DELETE FROM writing_result_outputs WHERE app=OLD.app AND digest=OLD.digest;
END;

-- Only references that the outcome's own cohort confirms for this example reach its note bindings.
CREATE TRIGGER writing_result_example_origin_deleted BEFORE DELETE ON writing_voice_examples
BEGIN
    DELETE FROM writing_note_bindings
    WHERE EXISTS (
        SELECT 1
        FROM json_each(writing_note_bindings.outcome_ids_json) j
        JOIN writing_result_references r ON r.outcome_id = j.value
        JOIN writing_outcome_bindings o ON o.outcome_id = r.outcome_id
        WHERE r.example_id = OLD.id
            AND EXISTS (
                SELECT 1 FROM json_each(o.source_cohort_json, '$.examples') e
                WHERE json_extract(e.value, '$.result') = 1
                    AND json_extract(e.value, '$.origin') = r.result_id
                    AND json_extract(e.value, '$.id') = r.example_id
                    AND json_extract(e.value, '$.lineage') = r.lineage_key
                    AND json_extract(e.value, '$.app') = OLD.app));
END;

CREATE TRIGGER writing_result_output_origin_deleted BEFORE DELETE ON writing_voice_outputs
BEGIN
    DELETE FROM writing_note_bindings
    WHERE EXISTS (
        SELECT 1
        FROM json_each(writing_note_bindings.outcome_ids_json) j
        JOIN writing_result_references r ON r.outcome_id = j.value
        JOIN writing_result_origins g ON g.id = r.result_id
        WHERE g.app = OLD.app AND g.output_digest = OLD.digest);
END;

CREATE TRIGGER writing_result_example_retired AFTER DELETE ON writing_result_examples
BEGIN
    DELETE FROM writing_result_origins
    WHERE id = OLD.result_id
        AND NOT EXISTS (SELECT 1 FROM writing_result_examples WHERE result_id = OLD.result_id)
        AND NOT EXISTS (SELECT 1 FROM writing_result_outputs WHERE result_id = OLD.result_id)
        AND NOT EXISTS (SELECT 1 FROM writing_result_references WHERE result_id = OLD.result_id);
END;

CREATE TRIGGER writing_result_output_retired AFTER DELETE ON writing_result_outputs
BEGIN
    DELETE FROM writing_result_origins
    WHERE id = OLD.result_id
        AND NOT EXISTS (SELECT 1 FROM writing_result_examples WHERE result_id = OLD.result_id)
        AND NOT EXISTS (SELECT 1 FROM writing_result_outputs WHERE result_id = OLD.result_id)
        AND NOT EXISTS (SELECT 1 FROM writing_result_references WHERE result_id = OLD.result_id);
END;

CREATE TRIGGER writing_result_reference_retired AFTER DELETE ON writing_result_references
BEGIN
    DELETE FROM writing_result_origins
    WHERE id = OLD.result_id
        AND NOT EXISTS (SELECT 1 FROM writing_result_examples WHERE result_id = OLD.result_id)
        AND NOT EXISTS (SELECT 1 FROM writing_result_outputs WHERE result_id = OLD.result_id)
        AND NOT EXISTS (SELECT 1 FROM writing_result_references WHERE result_id = OLD.result_id);
END;
