#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the event log's reads hand out; every record owns its text.
namespace ombrix_memory::event_log {

struct EventText {
  int64_t id = 0;
  std::string body;

  friend bool operator==(const EventText&, const EventText&) = default;
};

// An event's text for a model batch; none when the event is not batch
// eligible or does not exist.
struct BatchEventText {
  int64_t id = 0;
  std::optional<std::string> text;

  friend bool operator==(const BatchEventText&, const BatchEventText&) = default;
};

struct BatchEventMeta {
  int64_t id = 0;
  int64_t ts = 0;
  std::string source;
  std::string kind;
  std::optional<std::string> app_bundle_id;
  std::optional<std::string> window_title;

  friend bool operator==(const BatchEventMeta&, const BatchEventMeta&) = default;
};

// Events split for the background consolidation: batch texts with their metas
// (same order), and meeting texts, which travel on their own. Coding-agent
// hand-offs appear nowhere.
struct PartitionedEvents {
  std::vector<EventText> batch_texts;
  std::vector<BatchEventMeta> batch_metas;
  std::vector<EventText> meeting_texts;

  friend bool operator==(const PartitionedEvents&, const PartitionedEvents&) = default;
};

struct EventMetadata {
  int64_t id = 0;
  int64_t ts = 0;
  int64_t last_seen_at = 0;
  std::string source;
  std::string kind;
  std::optional<std::string> app_bundle_id;
  std::optional<std::string> window_title;
  std::optional<std::string> thread_key;
  int64_t dwell_ms = 0;
  std::optional<int64_t> display_id;

  friend bool operator==(const EventMetadata&, const EventMetadata&) = default;
};

struct RecentEventPreview {
  int64_t id = 0;
  int64_t ts = 0;
  std::optional<std::string> app_bundle_id;
  std::optional<std::string> window_title;
  std::string preview;        // the body's first characters, trimmed of white space
  int64_t content_chars = 0;  // length of the whole body in characters
  int64_t dwell_ms = 0;
  std::optional<int64_t> display_id;

  friend bool operator==(const RecentEventPreview&, const RecentEventPreview&) = default;
};

// Adds one event by the batch rule: meeting events to the meeting texts,
// coding-agent hand-offs nowhere, everything else to the batch texts and metas.
void push_partitioned_event(PartitionedEvents& partitions, BatchEventMeta meta, std::string body);

// Whether an event of this source and kind may go to a model batch.
bool is_batch_eligible(std::string_view source, std::string_view kind);

}  // namespace ombrix_memory::event_log
