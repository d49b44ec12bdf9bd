CREATE TABLE writing_outcome_bindings (
    outcome_id INTEGER PRIMARY KEY REFERENCES rewrite_outcomes (id) ON DELETE CASCADE,
    owner_digest TEXT NOT NULL CHECK(length(owner_digest)=64),
    source_kind TEXT NOT NULL CHECK(source_kind='explicit_rewrite'),
    app TEXT NOT NULL CHECK(length(app) BETWEEN 1 AND 256),
    host TEXT CHECK(host IS NULL OR length(host) BETWEEN 1 AND 253),
    native_proof TEXT NOT NULL CHECK(length(native_proof)=64),
    source_revision TEXT NOT NULL CHECK(length(source_revision)=64),
    request_digest TEXT NOT NULL CHECK(length(request_digest)=64),
    input_body_digest TEXT NOT NULL CHECK(length(input_body_digest)=64),
    prompt_digest TEXT NOT NULL CHECK(length(prompt_digest)=64),
    written_digest TEXT NOT NULL CHECK(length(written_digest)=64),
    passive_eligible INTEGER NOT NULL CHECK(passive_eligible IN (0,1)),
    learning_revision INTEGER NOT NULL CHECK(learning_revision>=0),
    source_cohort_json TEXT NOT NULL CHECK(json_valid(source_cohort_json) AND json_type(source_cohort_json)='object' AND length(CAST(source_cohort_json AS BLOB))<=65536),
    note_ids_json TEXT NOT NULL CHECK(json_valid(note_ids_json) AND json_type(note_ids_json)='array' AND length(CAST(note_ids_json AS BLOB))<=65536),
    note_source_digest TEXT NOT NULL CHECK(length(note_source_digest)=64),
    body_digest TEXT NOT NULL CHECK(length(body_digest)=64)
) STRICT;

CREATE TABLE writing_example_bindings (
    example_id INTEGER PRIMARY KEY REFERENCES writing_voice_examples (id) ON DELETE CASCADE,
    lineage_key TEXT NOT NULL CHECK(length(lineage_key)=64),
    outcome_id INTEGER NOT NULL REFERENCES rewrite_outcomes (id) ON DELETE CASCADE,
    owner_digest TEXT NOT NULL CHECK(length(owner_digest)=64),
    body_digest TEXT NOT NULL CHECK(length(body_digest)=64)
) STRICT;

CREATE TABLE writing_output_bindings (
    app TEXT NOT NULL,
    digest TEXT NOT NULL CHECK(length(digest)=16),
    outcome_id INTEGER NOT NULL REFERENCES rewrite_outcomes (id) ON DELETE CASCADE,
    owner_digest TEXT NOT NULL CHECK(length(owner_digest)=64),
    body_digest TEXT NOT NULL CHECK(length(body_digest)=64),
    PRIMARY KEY (app, digest),
    FOREIGN KEY (app, digest) REFERENCES writing_voice_outputs (app, digest) ON DELETE CASCADE
) STRICT;

CREATE TABLE writing_note_bindings (
    note_id INTEGER PRIMARY KEY REFERENCES rewrite_style_notes (id) ON DELETE CASCADE,
    owner_digest TEXT NOT NULL CHECK(length(owner_digest)=64),
    outcome_ids_json TEXT NOT NULL CHECK(json_valid(outcome_ids_json) AND json_type(outcome_ids_json)='array' AND length(CAST(outcome_ids_json AS BLOB))<=65536),
    body_digest TEXT NOT NULL CHECK(length(body_digest)=64)
) STRICT;

CREATE TRIGGER writing_note_origin_deleted AFTER DELETE ON rewrite_outcomes
BEGIN
    DELETE FROM writing_note_bindings
    WHERE EXISTS (SELECT 1 FROM json_each(writing_note_bindings.outcome_ids_json) j WHERE j.value = OLD.id);
END;

CREATE TRIGGER writing_note_binding_kind_changed
AFTER UPDATE OF scope, app, partner, kind, text, origin_outcomes ON rewrite_style_notes
BEGIN
    DELETE FROM writing_note_bindings WHERE note_id = OLD.id;
END;

CREATE TRIGGER writing_example_body_changed AFTER UPDATE OF app, person, text, ts_ms ON writing_voice_examples
BEGIN
    DELETE FROM writing_example_bindings WHERE example_id=NEW.id;
END;

CREATE TRIGGER writing_output_body_changed AFTER UPDATE OF app, digest, ts_ms ON writing_voice_outputs
BEGIN
    DELETE FROM writing_output_bindings WHERE app=OLD.app AND digest=OLD.digest;
END;

-- Note bindings rest on the outcomes an example was bound to; they go before the cascade
-- removes the example's own binding.
CREATE TRIGGER writing_example_origin_deleted BEFORE DELETE ON writing_voice_examples
BEGIN
    DELETE FROM writing_note_bindings
    WHERE EXISTS (SELECT 1 FROM json_each(writing_note_bindings.outcome_ids_json) j
                  JOIN writing_example_bindings b ON b.outcome_id = j.value
                  WHERE b.example_id = OLD.id);
END;

CREATE TRIGGER writing_output_origin_deleted BEFORE DELETE ON writing_voice_outputs
BEGIN
    DELETE FROM writing_note_bindings
    WHERE EXISTS (SELECT 1 FROM json_each(writing_note_bindings.outcome_ids_json) j
                  JOIN writing_output_bindings b ON b.outcome_id = j.value
                  WHERE b.app = OLD.app AND b.digest = OLD.digest);
END;
