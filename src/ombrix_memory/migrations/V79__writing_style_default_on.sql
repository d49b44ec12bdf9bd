-- Whoever never answered the offer is switched on; an explicit choice either way stays.
UPDATE writing_voice_settings SET enabled = 1, revision = revision + 1 WHERE offer_state = 'pending' AND enabled = 0;
