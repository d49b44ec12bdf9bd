CREATE VIRTUAL TABLE event_vec USING vec0(embedding float[384]);
