#include "ombrix_memory/event_log/records.h"

#include <utility>

namespace ombrix_memory::event_log {
namespace {

bool is_meeting(std::string_view source) { return source == "meeting"; }

bool is_handoff(std::string_view source, std::string_view kind) { return source == "ai_session" && kind == "handoff"; }

}  // namespace

bool is_batch_eligible(std::string_view source, std::string_view kind) {
  return !is_meeting(source) && !is_handoff(source, kind);
}

void push_partitioned_event(PartitionedEvents& partitions, BatchEventMeta meta, std::string body) {
  if (is_meeting(meta.source)) {
    partitions.meeting_texts.push_back({meta.id, std::move(body)});
  } else if (!is_handoff(meta.source, meta.kind)) {
    partitions.batch_texts.push_back({meta.id, std::move(body)});
    partitions.batch_metas.push_back(std::move(meta));
  }
}

}  // namespace ombrix_memory::event_log
