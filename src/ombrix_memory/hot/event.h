#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ombrix_memory::hot {

// Byte caps of the texts an event carries into the layer. Longer columns arrive
// cut to these prefixes, with a flag, so one huge row cannot crowd out the day.
inline constexpr size_t kSourceCapBytes = 4096;   // source and kind
inline constexpr size_t kTextCapBytes = 16384;    // app_bundle_id, window_title, thread_key
inline constexpr size_t kContentCapBytes = 65536;

// One event_log row as the layer holds it: every text cut to its cap, with a
// flag per text telling that the stored bytes are shorter than the column's.
struct HotEvent {
  int64_t id = 0;
  int64_t ts = 0;            // capture time, unix ms
  int64_t last_seen_at = 0;  // unix ms; the layer's ordering and window key
  int64_t dwell_ms = 0;
  std::optional<int64_t> display_id;
  std::string source;
  std::string kind;
  std::optional<std::string> app_bundle_id;
  std::optional<std::string> window_title;
  std::optional<std::string> thread_key;
  std::string content;
  int64_t content_chars = 0;  // full length of the column's content in characters, never below 0

  bool content_truncated = false;
  bool source_truncated = false;
  bool kind_truncated = false;
  bool app_bundle_id_truncated = false;
  bool window_title_truncated = false;
  bool thread_key_truncated = false;

  friend bool operator==(const HotEvent&, const HotEvent&) = default;
};

}  // namespace ombrix_memory::hot
