#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "ombrix_memory/hot/bounded_head.h"
#include "ombrix_memory/hot/layer.h"
#include "ombrix_memory/search/terms/normalize.h"

namespace ombrix_memory::hot {
namespace {

// A candidate set copies at most this many events, which keeps it within the reserve.
constexpr size_t kMaxCandidateEvents = 128;
constexpr size_t kMaxSources = 8;
constexpr size_t kMaxHeadChars = 65536;
constexpr uint64_t kMaxCandidateSetBytes = 33'554'432;  // 32 MiB

size_t effective_chars(size_t max_chars) { return max_chars == 0 ? 1 : std::min(max_chars, kMaxHeadChars); }

// The layer holds fewer characters of the content than a head of `chars` needs.
bool short_of(const HotEvent& event, size_t chars) {
  return event.content_truncated && search::terms::char_count(event.content) < chars;
}

// Keeps the `limit` greatest entries under `greater`, greatest first: each
// match goes after every entry not smaller than it, and one that would land at
// or beyond `limit` is skipped.
template <class Greater>
void keep_greatest(std::vector<const HotEvent*>& kept, const HotEvent* match, size_t limit, Greater greater) {
  const auto position = std::partition_point(kept.begin(), kept.end(),
                                             [&](const HotEvent* held) { return !greater(match, held); });
  const auto index = static_cast<size_t>(position - kept.begin());
  if (index >= limit) return;
  if (kept.size() == limit) kept.pop_back();
  kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(index), match);
}

// What a context candidate set may take, by the same formula the reserve was
// sized with; nothing when a step overflows.
std::optional<uint64_t> context_set_estimate(uint64_t sources, uint64_t per_source, uint64_t events,
                                             uint64_t head_bytes) {
  bool overflow = false;
  const auto add = [&](uint64_t a, uint64_t b) {
    uint64_t sum = 0;
    overflow |= __builtin_add_overflow(a, b, &sum);
    return sum;
  };
  const auto mul = [&](uint64_t a, uint64_t b) {
    uint64_t product = 0;
    overflow |= __builtin_mul_overflow(a, b, &product);
    return product;
  };
  const uint64_t rounded = head_bytes | 3;
  const uint64_t per_event = add(add(head_bytes, mul(2, rounded)), 37'219);
  uint64_t estimate = mul(events, per_event);
  estimate = add(estimate, mul(sources, add(mul(8, per_source), 4'144)));
  estimate = add(estimate, mul(3, rounded));
  estimate = add(estimate, mul(16, head_bytes));
  estimate = add(estimate, 64);
  if (overflow) return std::nullopt;
  return estimate;
}

}  // namespace

std::optional<HotThreadCandidates> HotLayer::thread_candidates(int64_t now_ms, std::string_view thread_key,
                                                               size_t limit, size_t max_chars) {
  trim_by_age(now_ms);
  const size_t chars = effective_chars(max_chars);
  if (limit > kMaxCandidateEvents || thread_key.size() > kTextCapBytes) return std::nullopt;
  auto guard = ReaderGuard::acquire(reader_active_);
  if (!guard) return std::nullopt;

  std::vector<const HotEvent*> kept;
  kept.reserve(limit);
  const auto newer = [](const HotEvent* a, const HotEvent* b) {
    return std::pair(a->ts, a->id) > std::pair(b->ts, b->id);
  };
  for (size_t i = 0; i < len_; ++i) {
    const HotEvent* held = slot(i).get();
    // A cut key might equal the asked one only in its prefix.
    if (!held->thread_key || held->thread_key_truncated || *held->thread_key != thread_key) continue;
    keep_greatest(kept, held, limit, newer);
  }

  HotThreadCandidates out{.ids = {}, .items = {}, .incomplete = false, .generation = generation_,
                          .guard = std::move(*guard)};
  for (const HotEvent* event : kept) {
    out.ids.push_back(event->id);
    out.incomplete = out.incomplete || short_of(*event, chars);
  }
  for (auto event = kept.rbegin(); event != kept.rend(); ++event) {
    out.items.push_back({(*event)->id, (*event)->ts, bounded_head((*event)->content, chars, true)});
  }
  return out;
}

std::optional<HotContextCandidates> HotLayer::context_candidates(int64_t now_ms,
                                                                 std::span<const std::string_view> sources,
                                                                 size_t limit_per_source, size_t max_chars) {
  trim_by_age(now_ms);
  const size_t chars = effective_chars(max_chars);
  const size_t head_bytes = std::min(4 * chars, kContentCapBytes);
  if (sources.size() > kMaxSources) return std::nullopt;
  if (std::ranges::any_of(sources, [](std::string_view name) { return name.size() > kSourceCapBytes; })) {
    return std::nullopt;
  }
  size_t events = 0;
  if (__builtin_mul_overflow(sources.size(), limit_per_source, &events) || events > kMaxCandidateEvents) {
    return std::nullopt;
  }
  const auto estimate = context_set_estimate(sources.size(), limit_per_source, events, head_bytes);
  if (!estimate || *estimate > kMaxCandidateSetBytes) return std::nullopt;
  auto guard = ReaderGuard::acquire(reader_active_);
  if (!guard) return std::nullopt;

  HotContextCandidates out{.per_source = {}, .previews = {}, .generation = generation_, .guard = std::move(*guard)};
  const auto higher_id = [](const HotEvent* a, const HotEvent* b) { return a->id > b->id; };
  std::vector<const HotEvent*> kept;
  for (std::string_view source : sources) {
    kept.clear();
    for (size_t i = 0; i < len_; ++i) {
      const HotEvent* held = slot(i).get();
      if (held->source_truncated || held->source != source) continue;
      keep_greatest(kept, held, limit_per_source, higher_id);
    }
    HotSourceIds& chosen = out.per_source.emplace_back(HotSourceIds{std::string(source), {}});
    for (const HotEvent* event : kept) {
      chosen.ids.push_back(event->id);
      out.previews.push_back(HotPreviewCandidate{
          .display_id = event->display_id,
          .head = bounded_head(event->content, chars, false),
          .app_bundle_id = event->app_bundle_id,
          .window_title = event->window_title,
          .id = event->id,
          .ts = event->ts,
          .content_chars = event->content_chars,
          .dwell_ms = event->dwell_ms,
          .source = event->source,
          .needs_database = short_of(*event, chars) || event->app_bundle_id_truncated || event->window_title_truncated,
      });
    }
  }
  return out;
}

}  // namespace ombrix_memory::hot
