#pragma once

#include <cstdint>
#include <vector>

#include "ombrix_memory/maintenance/fts_compact/structure.h"

// Structure records written the way the engine writes them, for the tests.
namespace ombrix_memory::maintenance::fts_compact::testing {

// SQLite's variable-length integer.
inline void put_varint(std::vector<uint8_t>& out, uint64_t value) {
  if (value >> 56 != 0) {
    uint8_t bytes[9];
    bytes[8] = static_cast<uint8_t>(value);
    value >>= 8;
    for (int i = 7; i >= 0; --i, value >>= 7) bytes[i] = static_cast<uint8_t>((value & 0x7f) | 0x80);
    out.insert(out.end(), bytes, bytes + 9);
    return;
  }
  std::vector<uint8_t> groups;
  do {
    groups.push_back(static_cast<uint8_t>(value & 0x7f));
    value >>= 7;
  } while (value != 0);
  for (size_t i = groups.size(); i-- > 0;) out.push_back(i == 0 ? groups[i] : (groups[i] | 0x80));
}

inline std::vector<uint8_t> encode(const Structure& structure, uint64_t declared_segments) {
  std::vector<uint8_t> out = {0, 0, 0, 7};  // the cookie
  put_varint(out, structure.levels.size());
  put_varint(out, declared_segments);
  put_varint(out, structure.write_counter);
  for (const Level& level : structure.levels) {
    put_varint(out, level.merge_inputs);
    put_varint(out, level.segments.size());
    for (const Segment& segment : level.segments) {
      put_varint(out, segment.id);
      put_varint(out, segment.first_leaf);
      put_varint(out, segment.last_leaf);
    }
  }
  return out;
}

inline std::vector<uint8_t> encode(const Structure& structure) { return encode(structure, structure.segment_count()); }

// A segment of `pages` leaf pages, numbered from 1 as the engine numbers them.
inline Segment segment(uint32_t id, uint32_t pages) { return Segment{id, 1, pages}; }

}  // namespace ombrix_memory::maintenance::fts_compact::testing
