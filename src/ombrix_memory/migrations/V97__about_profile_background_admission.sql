ALTER TABLE about_profile_generation ADD COLUMN background_revision TEXT CHECK (background_revision IS NULL OR (length(background_revision) = 32 AND background_revision NOT GLOB '*[^0-9a-f]*'));

CREATE TRIGGER about_profile_background_identity AFTER UPDATE OF request_id ON about_profile_generation
WHEN OLD.request_id IS NOT NEW.request_id
BEGIN
    UPDATE about_profile_generation SET background_revision = NULL WHERE id = NEW.id;
END;
