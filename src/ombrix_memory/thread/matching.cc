#include "ombrix_memory/thread/matching.h"

#include <array>

#include "ombrix_memory/search/terms/normalize.h"
#include "ombrix_memory/thread/key.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::thread {

using ombrix_redact::unicode::trim_white_space;

namespace {

constexpr size_t kMinLinkChars = 3;

constexpr std::array<std::string_view, 21> kReferringPhrases = {
    "that thing",  "that one",         "that project",         "that issue",     "that ticket",
    "the thing we", "the one we",      "what we discussed",    "what we talked about", "how's that",
    "how is that", "where are we on that", "any update on that", "status of that", "that other",
    "\u3042\u306e\u4ef6", "\u305d\u306e\u4ef6", "\u4f8b\u306e", "\u3055\u3063\u304d\u306e",
    "\u5148\u307b\u3069\u306e", "\u3053\u306e\u4ef6"};

}  // namespace

std::optional<std::string> link_on_screen_to_thread(std::string_view window_title,
                                                    const std::vector<ThreadCandidate>& candidates) {
  const std::string on_screen = normalise_window_title(window_title);
  if (search::terms::char_count(on_screen) < kMinLinkChars || candidates.empty()) return std::nullopt;
  std::vector<std::string> titles;
  titles.reserve(candidates.size());
  for (const ThreadCandidate& candidate : candidates) {
    titles.push_back(normalise_window_title(candidate.title));
    if (titles.back() == on_screen) return candidate.thread_key;
  }
  for (size_t i = 0; i < candidates.size(); ++i) {
    const std::string& title = titles[i];
    if (search::terms::char_count(title) < kMinLinkChars) continue;
    if (title.find(on_screen) != std::string::npos || on_screen.find(title) != std::string::npos) {
      return candidates[i].thread_key;
    }
  }
  return std::nullopt;
}

bool is_referring(std::string_view text) {
  const std::string lowered = search::terms::lowercase(trim_white_space(text));
  for (std::string_view phrase : kReferringPhrases) {
    if (lowered.find(phrase) != std::string::npos) return true;
  }
  return false;
}

}  // namespace ombrix_memory::thread
