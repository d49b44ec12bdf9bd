#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Resolving what the user means by "that thing": the thread on screen, or a
// question that refers back to an earlier conversation.
namespace ombrix_memory::thread {

struct ThreadCandidate {
  std::string thread_key;
  std::string title;
};

// The key of the candidate whose normalised title matches the normalised
// on-screen title: an exact match anywhere in the list first, then the first
// candidate (of at least 3 characters) containing it or contained in it.
// None for an on-screen title under 3 characters.
std::optional<std::string> link_on_screen_to_thread(std::string_view window_title,
                                                    const std::vector<ThreadCandidate>& candidates);

// Whether the question refers back to "that" thing, in English or Japanese;
// a plain substring test on the trimmed, lower-cased text.
bool is_referring(std::string_view text);

}  // namespace ombrix_memory::thread
