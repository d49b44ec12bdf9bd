ALTER TABLE about_profile_generation ADD COLUMN authority_owner_reset TEXT CHECK (authority_owner_reset IS NULL OR length(authority_owner_reset) = 64);
ALTER TABLE about_profile_generation ADD COLUMN authority_context TEXT CHECK (authority_context IS NULL OR length(authority_context) = 64);

-- A new attempt never inherits the authority granted to an earlier one.
CREATE TRIGGER about_profile_authority_identity AFTER UPDATE OF request_id ON about_profile_generation
WHEN OLD.request_id IS NOT NEW.request_id
BEGIN
    UPDATE about_profile_generation SET authority_context = NULL WHERE id = NEW.id;
END;
