#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Commitments and open loops that say the same thing twice: the text tests
// that tell a repeat, the grouping of repeats and the folding of a group into
// one row.
namespace ombrix_memory::state_collapse {

// The comparison form of a description: its letters and digits (Unicode
// Alphabetic or Numeric) lower-cased with the full mapping, each run of other
// characters between two of them one space; empty when none is left.
std::string fold(std::string_view text);

// Whether a folded text says enough to act on: at least 20 characters, and at
// least four words or any kana or CJK ideograph (Japanese needs no spaces).
bool specific(std::string_view text);

// Whether two folded texts repeat each other: equal; or the shorter (of at
// least 30 characters) starts the longer; or, each holding at least five
// distinct words, nine in ten of all their distinct words are shared.
// Symmetric.
bool similar(std::string_view a, std::string_view b);

// The distinct words of a text split at every space, sorted and without
// repeats; the pieces around a doubled space count too, as the empty word.
std::vector<std::string_view> distinct_words(std::string_view text);

// The two cheaper rules of `similar`: equal, or a long enough start of the other.
bool similar_by_prefix(std::string_view a, std::string_view b);
// The word rule of `similar`, from the sizes of the two sets of distinct words
// and how many they share.
bool similar_by_words(size_t a_words, size_t b_words, size_t shared);

// The page a window title names, as a lower-case key: the segments between
// " - ", " | ", " – " and " — " without the browser's name (and all after it),
// sizes such as "1.2 GB" and indicators such as "Audio playing", then without
// unread counters. Empty when nothing usable is left.
std::string page_title(std::string_view window_title);

// The two substrings a stored description must hold to be worth comparing
// with a folded text: the first 8 characters of its longest word and of its
// second longest (earlier words first among equals); the first one twice for
// a text of one word.
std::array<std::string, 2> anchors(std::string_view folded);

}  // namespace ombrix_memory::state_collapse
