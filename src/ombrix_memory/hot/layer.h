#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ombrix_base/function_ref.h"
#include "ombrix_memory/hot/candidates.h"
#include "ombrix_memory/hot/event.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory::hot {

inline constexpr size_t kDefaultSlotCount = 65536;
inline constexpr int64_t kDefaultWindowMs = 86'400'000;      // 24 hours of last-seen time
inline constexpr uint64_t kDefaultByteBudget = 209'715'200;  // 200 MiB
// Set aside for one candidate set, so that building one cannot push the layer
// over its budget; counts against the budget and into the reported total.
inline constexpr uint64_t kCandidateReserve = 33'804'288;

// What was pushed out for capacity or budget since the last clear.
struct EvictionSummary {
  int64_t min_last_seen_at = 0;
  int64_t max_last_seen_at = 0;
  int64_t min_id = 0;
  int64_t max_id = 0;
  uint64_t count = 0;  // saturating
  friend bool operator==(const EvictionSummary&, const EvictionSummary&) = default;
};

// How a rebuild from the database ended.
struct RebuildOutcome {
  bool complete = false;  // every row is in; false when it was stopped or ran out of time
  uint64_t undecodable_rows = 0;
  std::optional<sqlite::SqliteError> first_undecodable;  // why the first skipped row was skipped
};

// The recent events in memory: a fixed table of slots whose first size()
// entries are occupied and sorted ascending by (last_seen_at, id). Trimmed by a
// window of last-seen time and a byte budget; answers candidate queries without
// the database. Not synchronised: every call needs the owner's exclusive lock.
// Times are unix milliseconds.
class HotLayer {
 public:
  explicit HotLayer(size_t slot_count = kDefaultSlotCount, int64_t window_ms = kDefaultWindowMs,
                    uint64_t byte_budget = kDefaultByteBudget);

  // Raised whenever an operation inserts, removes, trims or clears entries, so
  // readers can tell whether the layer changed between two reads.
  uint64_t generation() const { return generation_; }
  // Number of events held.
  size_t size() const { return len_; }
  size_t slot_count() const { return slots_.size(); }
  // Estimated size: 8 per slot + 160 per event + text bytes (+ 40 with an
  // eviction summary); 8 x slot count when empty. The reported total is
  // bytes() + reserve(), added with saturation by the reader.
  uint64_t bytes() const { return bytes_; }
  uint64_t reserve() const { return kCandidateReserve; }
  // Highest bytes() + reserve() seen.
  uint64_t peak() const { return peak_; }
  const std::optional<EvictionSummary>& eviction_summary() const { return eviction_summary_; }
  // The event in slot `index`, or nullptr when the slot is empty.
  const HotEvent* entry(size_t index) const;

  // Empties the layer and reloads it from event_log: the rows whose
  // last_seen_at is within the window of `now_ms`, oldest last-seen first (ties
  // by id), each reconciled. Asks `must_stop` before the read and before each
  // event; when it answers true the layer is emptied and the rebuild is
  // incomplete. A row that cannot be decoded (a text that is not UTF-8, a value
  // of the wrong type) is skipped and counted, so one bad row never keeps the
  // rest out. A read error is returned unchanged and leaves what was loaded
  // (the owner clears it). The owner installs any progress handler on
  // `connection`; this only asks.
  std::expected<RebuildOutcome, sqlite::SqliteError> rebuild_from_warm_in_place(
      sqlite::Connection& connection, int64_t now_ms, ombrix_base::FunctionRef<bool()> must_stop);

  // Inserts `event` in (last_seen_at, id) order, replacing any entry with its
  // id, after dropping entries older than the window; evicts the least recently
  // seen while the slots or the budget are short, recording each in the
  // eviction summary. Refuses (false, no effect) an event over the byte caps or
  // with a cut source or kind. Answers false, after removing any held copy,
  // when it is older than the window or cannot fit even in an empty layer.
  bool reconcile(HotEvent event, int64_t now_ms);

  // What reconcile does with the held entry of `id` read again after a touch,
  // which changes nothing of a row but these two times: the entry takes them
  // and is placed anew, with the same trimming, eviction and generation steps.
  // False, and nothing changed, when no entry has that id: the caller then
  // reads the row and reconciles it.
  bool retime(int64_t id, int64_t last_seen_at, int64_t dwell_ms, int64_t now_ms);

  // Removes the entry with that id; false, and nothing changed, when absent.
  bool remove(int64_t id);

  // Takes the event out of slot `index`, moving the later ones down; nothing
  // when the slot is empty. Touches neither the generation nor the byte count.
  std::optional<HotEvent> remove_at(size_t index);

  // Removes every entry whose ts is at or after `cutoff_ms`; answers how many.
  size_t remove_since(int64_t cutoff_ms);

  // Drops every entry and the eviction summary.
  void clear();

  // Recomputes bytes() and the peak.
  void recount_bytes();

  // The `limit` newest events of a thread by (ts, id), whose thread_key is held
  // uncut and byte-equal to `thread_key`, with heads of at most `max_chars`
  // characters (0 means 1, capped at 65,536). Nothing when limit > 128, the key
  // is over 16,384 bytes or another candidate set is alive: the caller then
  // reads the database. Drops entries older than the window first.
  std::optional<HotThreadCandidates> thread_candidates(int64_t now_ms, std::string_view thread_key, size_t limit,
                                                       size_t max_chars);

  // For each source in order, the `limit_per_source` events of that source
  // (held uncut) with the highest ids, and their previews of at most
  // `max_chars` characters. Nothing when more than 8 sources are asked, a name
  // is over 4,096 bytes, more than 128 events in all could be asked, the memory
  // estimate of the set exceeds 32 MiB, or another candidate set is alive.
  // Drops entries older than the window first.
  std::optional<HotContextCandidates> context_candidates(int64_t now_ms, std::span<const std::string_view> sources,
                                                         size_t limit_per_source, size_t max_chars);

 private:
  // Slot `index` of the table. The table is a ring, so that dropping the least
  // recently seen entry and appending the most recent one cost no shifting: a
  // rebuild of a full day must fit in the owner's deadline.
  std::unique_ptr<HotEvent>& slot(size_t index) { return slots_[(head_ + index) % slots_.size()]; }
  const std::unique_ptr<HotEvent>& slot(size_t index) const { return slots_[(head_ + index) % slots_.size()]; }
  // The first position whose entry is not less than (last_seen_at, id).
  size_t lower_bound(int64_t last_seen_at, int64_t id) const;
  // Every insertion and removal goes through these two, which keep the text
  // byte tally and the id index in step with the slots.
  void insert_at(size_t index, std::unique_ptr<HotEvent> event);
  std::unique_ptr<HotEvent> take(size_t index);
  // Takes out the entry with that id, raising the generation; nullptr when absent.
  std::unique_ptr<HotEvent> take_id(int64_t id);
  // The steps of reconcile after any held copy was removed: trim by age, then
  // insert in order, evicting the least recently seen while short of room.
  bool place(std::unique_ptr<HotEvent> event, int64_t now_ms);
  // now - max(window, 0), saturating: entries last seen before it are out.
  int64_t cutoff(int64_t now_ms) const;
  // Drops the entries last seen before the cutoff; answers that cutoff.
  int64_t trim_by_age(int64_t now_ms);
  void fold_into_eviction_summary(const HotEvent& evicted);

  std::vector<std::unique_ptr<HotEvent>> slots_;
  size_t head_ = 0;  // ring position of slot 0
  size_t len_ = 0;
  int64_t window_ms_;
  uint64_t byte_budget_;
  uint64_t text_bytes_ = 0;  // text bytes of the entries held, kept by insert_at and take
  // last_seen_at of every id held, so finding an id is a binary search rather than a scan.
  std::unordered_map<int64_t, int64_t> last_seen_by_id_;
  uint64_t bytes_ = 0;
  uint64_t peak_ = 0;
  uint64_t generation_ = 0;
  std::optional<EvictionSummary> eviction_summary_;
  std::shared_ptr<std::atomic<bool>> reader_active_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace ombrix_memory::hot
