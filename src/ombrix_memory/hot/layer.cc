#include "ombrix_memory/hot/layer.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "ombrix_memory/hot/saturating.h"

namespace ombrix_memory::hot {
namespace {

constexpr uint64_t kSlotBytes = 8;
constexpr uint64_t kEntryBytes = 160;
constexpr uint64_t kSummaryBytes = 40;

uint64_t optional_bytes(const std::optional<std::string>& text) { return text ? text->size() : 0; }

// Cannot overflow: reconcile refuses texts over their caps.
uint64_t text_bytes(const HotEvent& event) {
  return event.source.size() + event.kind.size() + event.content.size() + optional_bytes(event.app_bundle_id) +
         optional_bytes(event.window_title) + optional_bytes(event.thread_key);
}

bool over_text_cap(const std::optional<std::string>& text) { return text && text->size() > kTextCapBytes; }

// A cut source or kind would make the event match the wrong source queries, so
// such an event is never held; cut content and labels only mark previews.
bool refused(const HotEvent& event) {
  return event.source.size() > kSourceCapBytes || event.kind.size() > kSourceCapBytes ||
         event.content.size() > kContentCapBytes || over_text_cap(event.app_bundle_id) ||
         over_text_cap(event.window_title) || over_text_cap(event.thread_key) || event.source_truncated ||
         event.kind_truncated;
}

}  // namespace

HotLayer::HotLayer(size_t slot_count, int64_t window_ms, uint64_t byte_budget)
    : slots_(slot_count), window_ms_(window_ms), byte_budget_(byte_budget) {
  recount_bytes();
}

const HotEvent* HotLayer::entry(size_t index) const { return index < len_ ? slot(index).get() : nullptr; }

size_t HotLayer::lower_bound(int64_t last_seen_at, int64_t id) const {
  size_t low = 0;
  size_t high = len_;
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    const HotEvent& held = *slot(middle);
    if (std::pair(held.last_seen_at, held.id) < std::pair(last_seen_at, id)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

// Shifts whichever side of `index` is shorter; requires a free slot.
void HotLayer::insert_at(size_t index, std::unique_ptr<HotEvent> event) {
  text_bytes_ += text_bytes(*event);
  last_seen_by_id_[event->id] = event->last_seen_at;
  if (index < len_ / 2) {
    head_ = (head_ + slots_.size() - 1) % slots_.size();
    for (size_t i = 0; i < index; ++i) slot(i) = std::move(slot(i + 1));
  } else {
    for (size_t i = len_; i > index; --i) slot(i) = std::move(slot(i - 1));
  }
  slot(index) = std::move(event);
  ++len_;
}

// Shifts whichever side of `index` is shorter; requires index < len_.
std::unique_ptr<HotEvent> HotLayer::take(size_t index) {
  std::unique_ptr<HotEvent> event = std::move(slot(index));
  if (index < len_ / 2) {
    for (size_t i = index; i > 0; --i) slot(i) = std::move(slot(i - 1));
    head_ = (head_ + 1) % slots_.size();
  } else {
    for (size_t i = index; i + 1 < len_; ++i) slot(i) = std::move(slot(i + 1));
  }
  --len_;
  text_bytes_ -= text_bytes(*event);
  last_seen_by_id_.erase(event->id);
  return event;
}

std::optional<HotEvent> HotLayer::remove_at(size_t index) {
  // An empty slot holds nothing to take; shortening the table for it would
  // silently drop the last entry.
  if (index >= len_) return std::nullopt;
  return std::move(*take(index));
}

std::unique_ptr<HotEvent> HotLayer::take_id(int64_t id) {
  const auto found = last_seen_by_id_.find(id);
  if (found == last_seen_by_id_.end()) return nullptr;
  std::unique_ptr<HotEvent> event = take(lower_bound(found->second, id));
  ++generation_;
  recount_bytes();
  return event;
}

bool HotLayer::remove(int64_t id) { return take_id(id) != nullptr; }

size_t HotLayer::remove_since(int64_t cutoff_ms) {
  size_t removed = 0;
  for (size_t i = 0; i < len_;) {
    if (slot(i)->ts >= cutoff_ms) {
      take(i);
      ++removed;
    } else {
      ++i;
    }
  }
  if (removed > 0) ++generation_;
  recount_bytes();
  return removed;
}

void HotLayer::clear() {
  for (size_t i = 0; i < len_; ++i) slot(i).reset();
  len_ = 0;
  head_ = 0;
  text_bytes_ = 0;
  last_seen_by_id_.clear();
  eviction_summary_.reset();
  ++generation_;
  recount_bytes();
}

// Adds the running text tally to the fixed parts; equal to summing every
// entry's texts, without walking the table after each change.
void HotLayer::recount_bytes() {
  uint64_t total = saturating_add(saturating_mul(kSlotBytes, slots_.size()), saturating_mul(kEntryBytes, len_));
  total = saturating_add(total, text_bytes_);
  if (eviction_summary_) total = saturating_add(total, kSummaryBytes);
  bytes_ = total;
  peak_ = std::max(peak_, saturating_add(bytes_, kCandidateReserve));
}

int64_t HotLayer::cutoff(int64_t now_ms) const {
  int64_t cutoff = 0;
  if (__builtin_sub_overflow(now_ms, std::max<int64_t>(window_ms_, 0), &cutoff)) {
    return std::numeric_limits<int64_t>::min();
  }
  return cutoff;
}

int64_t HotLayer::trim_by_age(int64_t now_ms) {
  const int64_t oldest_kept = cutoff(now_ms);
  bool trimmed = false;
  while (len_ > 0 && slot(0)->last_seen_at < oldest_kept) {
    take(0);
    trimmed = true;
  }
  if (trimmed) ++generation_;
  recount_bytes();
  return oldest_kept;
}

void HotLayer::fold_into_eviction_summary(const HotEvent& evicted) {
  if (!eviction_summary_) {
    eviction_summary_ = EvictionSummary{evicted.last_seen_at, evicted.last_seen_at, evicted.id, evicted.id, 1};
    return;
  }
  EvictionSummary& summary = *eviction_summary_;
  summary.min_last_seen_at = std::min(summary.min_last_seen_at, evicted.last_seen_at);
  summary.max_last_seen_at = std::max(summary.max_last_seen_at, evicted.last_seen_at);
  summary.min_id = std::min(summary.min_id, evicted.id);
  summary.max_id = std::max(summary.max_id, evicted.id);
  summary.count = saturating_add(summary.count, 1);
}

bool HotLayer::reconcile(HotEvent event, int64_t now_ms) {
  if (refused(event)) return false;
  remove(event.id);
  return place(std::make_unique<HotEvent>(std::move(event)), now_ms);
}

// The held entry was accepted when it came in and a touch leaves its texts as
// they were, so it needs no second look at the caps.
bool HotLayer::retime(int64_t id, int64_t last_seen_at, int64_t dwell_ms, int64_t now_ms) {
  std::unique_ptr<HotEvent> event = take_id(id);
  if (event == nullptr) return false;
  event->last_seen_at = last_seen_at;
  event->dwell_ms = dwell_ms;
  place(std::move(event), now_ms);
  return true;
}

bool HotLayer::place(std::unique_ptr<HotEvent> event, int64_t now_ms) {
  const int64_t oldest_kept = trim_by_age(now_ms);
  const uint64_t cost = saturating_add(text_bytes(*event), kEntryBytes);
  if (event->last_seen_at < oldest_kept) return false;
  bool evicted = false;
  while (true) {
    if (len_ < slots_.size() && byte_budget_ >= saturating_add(saturating_add(bytes_, kCandidateReserve), cost)) {
      const size_t index = lower_bound(event->last_seen_at, event->id);
      insert_at(index, std::move(event));
      ++generation_;
      recount_bytes();
      return true;
    }
    if (len_ == 0) {
      // The table changed even though the event did not fit; readers must see that.
      if (evicted) ++generation_;
      return false;
    }
    fold_into_eviction_summary(*take(0));
    evicted = true;
    recount_bytes();
  }
}

}  // namespace ombrix_memory::hot
