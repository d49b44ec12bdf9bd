#include "ombrix_memory/maintenance/fts_compact/structure.h"

namespace ombrix_memory::maintenance::fts_compact {
namespace {

constexpr size_t kCookieBytes = 4;
constexpr uint64_t kMaxLevels = 64;
constexpr uint64_t kMaxSegments = 2'000;
constexpr uint64_t kBelow32Bits = uint64_t{1} << 32;

// Reads the record field by field; the first field that cannot be read ends the decode.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes), position_(kCookieBytes) {}

  std::optional<uint64_t> next() {
    auto read = varint(bytes_, position_);
    if (!read) return std::nullopt;
    position_ = read->next;
    return read->value;
  }
  std::optional<uint32_t> next_32() {
    auto value = next();
    if (!value || *value >= kBelow32Bits) return std::nullopt;
    return static_cast<uint32_t>(*value);
  }
  bool at_end() const { return position_ == bytes_.size(); }

 private:
  std::span<const uint8_t> bytes_;
  size_t position_;
};

}  // namespace

std::optional<Varint> varint(std::span<const uint8_t> bytes, size_t position) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) {
    if (position >= bytes.size()) return std::nullopt;
    const uint8_t byte = bytes[position++];
    value = (value << 7) | (byte & 0x7f);
    if ((byte & 0x80) == 0) return Varint{value, position};
  }
  if (position >= bytes.size()) return std::nullopt;
  return Varint{(value << 8) | bytes[position], position + 1};
}

std::optional<Structure> Structure::decode(std::span<const uint8_t> record) {
  if (record.size() < kCookieBytes) return std::nullopt;
  Reader reader(record);
  const auto level_count = reader.next();
  if (!level_count || *level_count > kMaxLevels) return std::nullopt;
  const auto total = reader.next();
  if (!total || *total > kMaxSegments) return std::nullopt;
  const auto write_counter = reader.next();
  if (!write_counter) return std::nullopt;

  Structure structure;
  structure.write_counter = *write_counter;
  structure.levels.resize(*level_count);
  uint64_t listed = 0;
  for (Level& level : structure.levels) {
    const auto merge_inputs = reader.next_32();
    const auto count = reader.next_32();
    if (!merge_inputs || !count || *count < *merge_inputs) return std::nullopt;
    // The declared total bounds what is allocated, whatever the levels claim.
    listed += *count;
    if (listed > *total) return std::nullopt;
    level.merge_inputs = *merge_inputs;
    level.segments.reserve(*count);
    for (uint32_t i = 0; i < *count; ++i) {
      const auto id = reader.next_32();
      const auto first = reader.next_32();
      const auto last = reader.next_32();
      if (!id || !first || !last || *last < *first) return std::nullopt;
      level.segments.push_back(Segment{*id, *first, *last});
    }
  }
  if (listed != *total || !reader.at_end()) return std::nullopt;
  return structure;
}

uint64_t Structure::segment_count() const {
  uint64_t count = 0;
  for (const Level& level : levels) count += level.segments.size();
  return count;
}

uint64_t Structure::leaf_pages() const {
  uint64_t pages = 0;
  for (const Level& level : levels) {
    for (const Segment& segment : level.segments) pages += segment.leaf_pages();
  }
  return pages;
}

const Segment* Structure::largest_segment() const {
  const Segment* largest = nullptr;
  for (const Level& level : levels) {
    for (const Segment& segment : level.segments) {
      if (largest == nullptr || segment.leaf_pages() >= largest->leaf_pages()) largest = &segment;
    }
  }
  return largest;
}

uint64_t Structure::pages_outside_largest() const {
  const Segment* largest = largest_segment();
  return largest == nullptr ? 0 : leaf_pages() - largest->leaf_pages();
}

bool Structure::merge_in_progress() const {
  for (const Level& level : levels) {
    if (level.merge_inputs != 0) return true;
  }
  return false;
}

}  // namespace ombrix_memory::maintenance::fts_compact
