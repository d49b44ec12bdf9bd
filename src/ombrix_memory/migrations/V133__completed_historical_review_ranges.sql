CREATE INDEX idx_completed_backfill_ranges
    ON dream_cycles (status, input_to_ts, input_from_ts, snapshot_max_arrival_seq, cycle_id)
    WHERE status = 'done' AND cycle_id GLOB 'backfill-*';
