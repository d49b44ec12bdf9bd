#include "ombrix_core/capture/dedup.h"

#include <algorithm>

#include "ombrix_redact/unicode.h"

namespace ombrix_core::capture::dedup {

namespace unicode = ombrix_redact::unicode;

std::u32string normalize(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  bool space_pending = false;
  for (size_t pos = 0; pos < text.size();) {
    const unicode::Decoded c = unicode::decode_at(text, pos);
    pos += c.length;
    if (unicode::is_white_space(c.code_point)) {
      space_pending = true;
      continue;
    }
    if (space_pending && !out.empty()) out.push_back(U' ');
    space_pending = false;
    const unicode::LowerCase lower = unicode::lower_full(c.code_point);
    out.append(lower.code_points.data(), lower.size);
  }
  return out;
}

std::unordered_map<uint64_t, uint32_t> bigrams(std::u32string_view text) {
  std::unordered_map<uint64_t, uint32_t> pairs;
  if (text.size() < 2) return pairs;
  pairs.reserve(text.size());
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    ++pairs[static_cast<uint64_t>(text[i]) << 32 | static_cast<uint64_t>(text[i + 1])];
  }
  return pairs;
}

double similarity(std::string_view a, std::string_view b) {
  const std::u32string left = normalize(a);
  const std::u32string right = normalize(b);
  if (left == right) return 1.0;
  const size_t total = (left.size() < 2 ? 0 : left.size() - 1) + (right.size() < 2 ? 0 : right.size() - 1);
  if (total == 0) return 0.0;
  const auto left_pairs = bigrams(left);
  const auto right_pairs = bigrams(right);
  uint64_t overlap = 0;
  for (const auto& [pair, count] : left_pairs) {
    if (auto found = right_pairs.find(pair); found != right_pairs.end()) overlap += std::min(count, found->second);
  }
  return 2.0 * static_cast<double>(overlap) / static_cast<double>(total);
}

}  // namespace ombrix_core::capture::dedup
