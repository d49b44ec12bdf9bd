#pragma once

// Generated event-log rows for the benchmarks that need a realistic memory:
// capture-like text over a few applications, with their threads.
#include <string_view>

namespace bench_data {

// Capture-like text: a sentence from word lists, varied by the row number, with
// a window title from a few applications; some rows carry Japanese text.
constexpr std::string_view kGenerate = R"SQL(
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 - 1),
w(verbs, things, people, apps) AS (SELECT
  json_array('Reviewed', 'Drafted', 'Replied to', 'Scheduled', 'Updated', 'Closed', 'Commented on', 'Shared'),
  json_array('the billing retry design', 'pull request', 'quarterly budget sheet', 'onboarding checklist',
             'incident report', 'release notes', 'customer interview notes', 'roadmap'),
  json_array('Mika', 'Jonas', 'Priya', 'Ana', 'Kenji', 'Lea', 'Omar', 'Sofia'),
  json_array('com.example.mail', 'com.example.chat', 'com.example.docs', 'com.example.browser',
             'com.example.editor', 'com.example.terminal'))
INSERT INTO event_log (ts, source, kind, app_bundle_id, window_title, content, content_hash, last_seen_at,
                       dwell_ms, thread_key, window_key)
SELECT ?2 + i * ?3, 'capture', 'text', json_extract(apps, '$[' || (i % 6) || ']'),
       printf('(%d) %s - %s', i % 7, json_extract(things, '$[' || (i / 7 % 8) || ']'),
              json_extract(apps, '$[' || (i % 6) || ']')),
       printf('%s %s #%d with %s; %s asked for a follow-up by %s. %s', json_extract(verbs, '$[' || (i % 8) || ']'),
              json_extract(things, '$[' || (i / 7 % 8) || ']'), i, json_extract(people, '$[' || (i / 3 % 8) || ']'),
              json_extract(people, '$[' || (i / 5 % 8) || ']'),
              json_extract(json_array('Monday', 'Tuesday', 'Friday', 'tomorrow'), '$[' || (i % 4) || ']'),
              CASE WHEN i % 10 = 0 THEN '会議の議事録を共有しました' ELSE '' END),
       printf('%016x', i * 2654435761), ?2 + i * ?3, 2000,
       printf('capture:%s:%s', json_extract(apps, '$[' || (i % 6) || ']'), json_extract(things, '$[' || (i / 7 % 8) || ']')),
       printf('%s - %s', json_extract(things, '$[' || (i / 7 % 8) || ']'), json_extract(apps, '$[' || (i % 6) || ']'))
FROM n, w
)SQL";

// One thread row per generated thread key, spanning its events.
constexpr std::string_view kGenerateThreads = R"SQL(
INSERT INTO threads (thread_key, source, first_activity_at, last_activity_at, event_count, confidence, created_at,
                     updated_at)
SELECT thread_key, 'capture', min(ts), max(ts), count(*), 0.5, min(ts), max(ts) FROM event_log GROUP BY thread_key;
)SQL";

}  // namespace bench_data
