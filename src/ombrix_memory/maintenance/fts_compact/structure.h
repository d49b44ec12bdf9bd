#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// How a full-text index is laid out, as the engine records it in the row
// with id 10 of the table's "_data" shadow table.
namespace ombrix_memory::maintenance::fts_compact {

// A value read from a record and the position just after it.
struct Varint {
  uint64_t value = 0;
  size_t next = 0;

  friend bool operator==(const Varint&, const Varint&) = default;
};

// SQLite's variable-length integer at `position`: big-endian groups of 7
// bits, the high bit set while more follow, at most 9 bytes, the ninth
// contributing all 8 bits. Nothing when the record ends first.
std::optional<Varint> varint(std::span<const uint8_t> bytes, size_t position);

struct Segment {
  uint32_t id = 0;
  uint32_t first_leaf = 0;
  uint32_t last_leaf = 0;

  uint64_t leaf_pages() const { return uint64_t{last_leaf} - first_leaf + 1; }

  friend bool operator==(const Segment&, const Segment&) = default;
};

struct Level {
  std::vector<Segment> segments;
  // How many of the level's first segments a merge under way is folding together.
  uint32_t merge_inputs = 0;

  friend bool operator==(const Level&, const Level&) = default;
};

struct Structure {
  std::vector<Level> levels;
  uint64_t write_counter = 0;

  // The record's contents, or nothing when it breaks the layout: shorter than
  // its 4-byte cookie, more than 64 levels or 2,000 segments (refused before
  // anything is allocated), a count or page number of 2^32 or more, a merge of
  // more segments than its level has, a segment ending before it starts,
  // segment counts that do not add up to the declared total, or bytes left
  // over after the last segment.
  static std::optional<Structure> decode(std::span<const uint8_t> record);

  uint64_t segment_count() const;
  uint64_t leaf_pages() const;
  // The segment with the most leaf pages; among equals the last in record
  // order. Null without segments.
  const Segment* largest_segment() const;
  // All leaf pages but the largest segment's: the work a full merge would
  // move. 0 without segments.
  uint64_t pages_outside_largest() const;
  // True when some level is part-way through a merge.
  bool merge_in_progress() const;

  friend bool operator==(const Structure&, const Structure&) = default;
};

}  // namespace ombrix_memory::maintenance::fts_compact
