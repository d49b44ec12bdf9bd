ALTER TABLE writing_voice_settings ADD COLUMN offer_state TEXT NOT NULL DEFAULT 'pending' CHECK (offer_state IN ('pending', 'decided'));
