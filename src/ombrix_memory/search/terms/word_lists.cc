#include "ombrix_memory/search/terms/word_lists.h"

#include <algorithm>
#include <array>

namespace ombrix_memory::search::terms {
namespace {

using namespace std::string_view_literals;

constexpr std::array kParticles = {
    "の"sv,   "は"sv,   "が"sv,   "を"sv,   "に"sv,   "へ"sv,   "と"sv,   "で"sv,   "や"sv,   "も"sv,
    "か"sv,   "ね"sv,   "よ"sv,   "な"sv,   "から"sv, "まで"sv, "より"sv, "では"sv, "には"sv, "とは"sv,
    "での"sv, "への"sv, "との"sv, "にて"sv, "など"sv, "って"sv, "さん"sv, "さま"sv, "くん"sv, "です"sv,
    "ます"sv, "した"sv, "する"sv, "して"sv, "され"sv, "こと"sv, "もの"sv, "ため"sv,
};

constexpr std::array kShortStopwords = {
    "of"sv, "to"sv, "in"sv, "is"sv, "it"sv, "on"sv, "at"sv, "by"sv, "be"sv, "as"sv, "an"sv,
    "or"sv, "we"sv, "he"sv, "if"sv, "my"sv, "me"sv, "do"sv, "no"sv, "so"sv, "up"sv, "us"sv,
    "go"sv, "am"sv, "oh"sv, "hi"sv, "ok"sv, "vs"sv, "re"sv, "fw"sv, "cc"sv,
};

constexpr std::array kQueryStopwords = {
    "the"sv,    "and"sv,    "for"sv,   "are"sv,   "was"sv,   "were"sv,   "you"sv,   "your"sv,  "our"sv,      "their"sv,
    "his"sv,    "her"sv,    "its"sv,   "that"sv,  "this"sv,  "these"sv,  "those"sv, "with"sv,  "from"sv,     "into"sv,
    "about"sv,  "what"sv,   "when"sv,  "where"sv, "which"sv, "who"sv,    "whom"sv,  "how"sv,   "why"sv,      "did"sv,
    "does"sv,   "done"sv,   "have"sv,  "has"sv,   "had"sv,   "can"sv,    "could"sv, "would"sv, "should"sv,   "will"sv,
    "shall"sv,  "may"sv,    "might"sv, "not"sv,   "but"sv,   "any"sv,    "all"sv,   "some"sv,  "there"sv,    "here"sv,
    "then"sv,   "than"sv,   "them"sv,  "they"sv,  "she"sv,   "him"sv,    "get"sv,   "got"sv,   "remember"sv, "recall"sv,
    "memory"sv, "lookup"sv, "find"sv,  "tell"sv,  "know"sv,  "please"sv, "show"sv,
};

constexpr std::array kQueryTimeWords = {
    "ago"sv, "today"sv, "tonight"sv, "earlier"sv, "tomorrow"sv, "recently"sv, "yesterday"sv,
};

constexpr std::array kCjkFillers = {"内容"sv, "情報"sv, "関連"sv, "詳細"sv, "件名"sv};

static_assert(kParticles.size() == 38);
static_assert(kShortStopwords.size() == 31);
static_assert(kQueryStopwords.size() == 67);
static_assert(kQueryTimeWords.size() == 7);

template <size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view text) {
  return std::ranges::find(list, text) != list.end();
}

}  // namespace

bool is_particle(std::string_view text) { return contains(kParticles, text); }
bool is_short_stopword(std::string_view text) { return contains(kShortStopwords, text); }
bool is_query_stopword(std::string_view text) { return contains(kQueryStopwords, text); }
bool is_query_time_word(std::string_view text) { return contains(kQueryTimeWords, text); }
bool is_cjk_filler(std::string_view text) { return contains(kCjkFillers, text); }

}  // namespace ombrix_memory::search::terms
