#include "ombrix_memory/sanitize.h"

#include <algorithm>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ombrix_redact/hidden.h"
#include "ombrix_redact/instruction.h"
#include "ombrix_redact/unicode.h"
#include "ombrix_redact/redact.h"

namespace ombrix_memory::sanitize {

std::atomic<uint64_t> EVENTS_STRIPPED{0};
std::atomic<uint64_t> CHARS_REMOVED{0};

namespace {

ombrix_redact::hidden::Stripped strip_counted(std::string_view text) {
  auto stripped = ombrix_redact::hidden::strip_hidden(text);
  if (stripped.removed > 0) {
    EVENTS_STRIPPED.fetch_add(1);
    CHARS_REMOVED.fetch_add(stripped.removed);
  }
  return stripped;
}

}  // namespace

Sanitized strip_hidden(std::string_view text) {
  auto stripped = strip_counted(text);
  return {std::move(stripped.text).into_string(), stripped.removed};
}

Sanitized persist_body(std::string_view text) {
  auto stripped = strip_counted(text);
  return {ombrix_redact::redact(stripped.text.view()).into_string(), stripped.removed};
}

std::optional<Sanitized> persist_generated(std::string_view text) {
  if (ombrix_redact::instruction::instruction_shaped(text)) {
    ombrix_redact::instruction::INSTRUCTION_SHAPED_DROPPED.fetch_add(1);
    return std::nullopt;
  }
  return persist_body(text);
}

namespace {

namespace unicode = ombrix_redact::unicode;

constexpr size_t kCopiedRun = 20;

// Words as small integers, so windows compare and hash as numbers. The same
// vocabulary numbers the words of both texts.
class Vocabulary {
 public:
  std::vector<uint32_t> words_of(std::string_view text) {
    std::vector<uint32_t> ids;
    std::string word;
    auto flush = [&] {
      if (word.empty()) return;
      ids.push_back(ids_.try_emplace(word, static_cast<uint32_t>(ids_.size())).first->second);
      word.clear();
    };
    for (size_t pos = 0; pos < text.size();) {
      const auto c = unicode::decode_at(text, pos);
      pos += c.length;
      if (!unicode::is_alphanumeric(c.code_point)) {
        flush();
        continue;
      }
      unicode::append_lower(word, c.code_point);
    }
    flush();
    return ids;
  }

 private:
  std::unordered_map<std::string, uint32_t> ids_;
};

// Polynomial hash of each window of kCopiedRun ids, rolled in one pass.
std::vector<uint64_t> window_hashes(std::span<const uint32_t> ids) {
  constexpr uint64_t kBase = 0x100000001b3ULL;
  uint64_t drop = 1;  // kBase^(kCopiedRun-1): the weight of the id leaving the window
  for (size_t i = 1; i < kCopiedRun; ++i) drop *= kBase;
  std::vector<uint64_t> hashes;
  hashes.reserve(ids.size() - kCopiedRun + 1);
  uint64_t hash = 0;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i >= kCopiedRun) hash -= drop * (ids[i - kCopiedRun] + 1);
    hash = hash * kBase + (ids[i] + 1);
    if (i + 1 >= kCopiedRun) hashes.push_back(hash);
  }
  return hashes;
}

}  // namespace

bool copies_words(std::string_view candidate, std::string_view source) {
  Vocabulary vocabulary;
  const auto source_ids = vocabulary.words_of(source);
  const auto candidate_ids = vocabulary.words_of(candidate);
  if (source_ids.size() < kCopiedRun || candidate_ids.size() < kCopiedRun) return false;

  auto window = [](const std::vector<uint32_t>& ids, size_t start) {
    return std::span<const uint32_t>(ids).subspan(start, kCopiedRun);
  };
  // Source windows by hash, each distinct window once, so a repetitive source
  // cannot pile equal windows under one hash.
  std::unordered_multimap<uint64_t, size_t> source_windows;
  auto find = [&](uint64_t hash, std::span<const uint32_t> words) {
    auto [first, last] = source_windows.equal_range(hash);
    for (auto it = first; it != last; ++it) {
      if (std::ranges::equal(words, window(source_ids, it->second))) return true;
    }
    return false;
  };
  const auto source_hashes = window_hashes(source_ids);
  source_windows.reserve(source_hashes.size());
  for (size_t start = 0; start < source_hashes.size(); ++start) {
    if (!find(source_hashes[start], window(source_ids, start))) source_windows.emplace(source_hashes[start], start);
  }

  const auto candidate_hashes = window_hashes(candidate_ids);
  for (size_t start = 0; start < candidate_hashes.size(); ++start) {
    if (find(candidate_hashes[start], window(candidate_ids, start))) return true;
  }
  return false;
}

}  // namespace ombrix_memory::sanitize
