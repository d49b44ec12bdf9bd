#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ombrix_memory::hot {

// Holds the layer's reader flag for as long as a candidate set lives, so that
// at most one set (and its reserved memory) exists at a time. Releasing stores
// false; a moved-from guard releases nothing.
class ReaderGuard {
 public:
  // Takes the flag when a compare-and-set from false to true succeeds.
  static std::optional<ReaderGuard> acquire(std::shared_ptr<std::atomic<bool>> flag);

  ReaderGuard(ReaderGuard&& other) noexcept = default;
  ReaderGuard& operator=(ReaderGuard&& other) noexcept;
  ReaderGuard(const ReaderGuard&) = delete;
  ReaderGuard& operator=(const ReaderGuard&) = delete;
  ~ReaderGuard() { release(); }

  void release();

 private:
  explicit ReaderGuard(std::shared_ptr<std::atomic<bool>> flag) : flag_(std::move(flag)) {}
  std::shared_ptr<std::atomic<bool>> flag_;
};

// One turn of a thread, for the reply context.
struct HotThreadItem {
  int64_t id = 0;
  int64_t ts = 0;
  std::string head;  // bounded_head of the content, with ellipsis when cut
  friend bool operator==(const HotThreadItem&, const HotThreadItem&) = default;
};

// The newest events of one thread, by (ts, id).
struct HotThreadCandidates {
  std::vector<int64_t> ids;          // newest first
  std::vector<HotThreadItem> items;  // oldest first
  // Some head is shorter than asked because the layer holds only a cut content.
  bool incomplete = false;
  uint64_t generation = 0;  // the layer's generation when the set was taken
  ReaderGuard guard;
};

// One recent event of a source, for the recent context.
struct HotPreviewCandidate {
  std::optional<int64_t> display_id;
  std::string head;  // bounded_head of the content, no ellipsis
  std::optional<std::string> app_bundle_id;
  std::optional<std::string> window_title;
  int64_t id = 0;
  int64_t ts = 0;
  int64_t content_chars = 0;
  int64_t dwell_ms = 0;
  std::string source;
  // The preview must be completed from the database: its head is shorter than
  // asked because the content was cut, or its app_bundle_id or window_title was cut.
  bool needs_database = false;
  friend bool operator==(const HotPreviewCandidate&, const HotPreviewCandidate&) = default;
};

// The ids chosen for one requested source, highest id first.
struct HotSourceIds {
  std::string source;
  std::vector<int64_t> ids;
  friend bool operator==(const HotSourceIds&, const HotSourceIds&) = default;
};

struct HotContextCandidates {
  std::vector<HotSourceIds> per_source;         // in request order
  std::vector<HotPreviewCandidate> previews;    // source after source, each highest id first
  uint64_t generation = 0;
  ReaderGuard guard;

  // The previews alone; releases the reader flag.
  std::vector<HotPreviewCandidate> into_candidates() &&;
};

}  // namespace ombrix_memory::hot
