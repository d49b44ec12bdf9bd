#include "ombrix_memory/extract/extract.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "ombrix_redact/unicode.h"

namespace ombrix_memory::extract {
namespace {

namespace unicode = ombrix_redact::unicode;
using Phrases = std::span<const std::string_view>;

// Extraction's own guesses are weak; later evidence decides whether a row stays.
constexpr double kFirmConfidence = 0.35;
constexpr double kLooseConfidence = 0.3;
constexpr size_t kClipBytes = 200;

constexpr std::array<std::string_view, 10> kOwnCommitment = {
    "i'll ",          "i will ",          "i'm going to ",     "i'll send",   "i'll get back",
    "i'll follow up", "i'll circle back", "i'll take care of", "i'll handle", "i shall "};

// Someone else's promise: four fixed phrases, then each promise by he, she and they.
std::vector<std::string> their_promises() {
  std::vector<std::string> phrases = {"will get back to you", "will send you", "will follow up with you", "you'll get"};
  constexpr std::array<std::string_view, 13> kPromises = {
      "get back to you", "send you",          "send it to you", "send them to you", "follow up with you",
      "let you know",    "reach out to you",  "email you",      "call you",         "ping you",
      "get you",         "share it with you", "get it to you"};
  for (std::string_view promise : kPromises) {
    for (std::string_view who : {"he'll ", "she'll ", "they'll "})
      phrases.push_back(std::string(who) + std::string(promise));
  }
  return phrases;
}

const std::vector<std::string>& their_commitment() {
  static const std::vector<std::string> phrases = their_promises();
  return phrases;
}

constexpr std::array<std::string_view, 6> kWaiting = {"waiting on", "waiting for",  "waiting to hear",
                                                      "blocked on", "pending from", "still waiting"};
constexpr std::array<std::string_view, 7> kReview = {
    "please review", "ptal", "take a look", "can you review", "needs review", "review needed", "could you review"};
constexpr std::array<std::string_view, 7> kDecision = {
    "need to decide", "decision needed", "let's decide", "we need to choose", "to be decided", "still deciding", "tbd"};
constexpr std::array<std::string_view, 6> kFollowUp = {"follow up", "circle back",      "check back",
                                                       "loop back", "get back to them", "ping again"};
constexpr std::array<std::string_view, 8> kQuestion = {
    "can you", "could you", "would you", "will you", "did you", "have you", "any chance you", "would it be possible"};

// The Japanese cues.
struct CueSet {
  std::vector<std::string> commit;
  std::vector<std::string_view> commit_blockers;
  std::vector<std::string_view> their_commit;
  std::vector<std::string_view> waiting;
  std::vector<std::string_view> review;
  std::vector<std::string_view> decision;
  std::vector<std::string_view> follow_up;
  std::vector<std::string_view> question;
  bool question_blocks_commit = true;
};

CueSet japanese_cues() {
  CueSet ja;
  constexpr std::array<std::string_view, 25> kStems = {
      "対応", "確認", "修正", "送付", "送信", "共有", "連絡", "報告", "回答", "返信", "準備", "用意", "作成",
      "提出", "調査", "対処", "手配", "追加", "更新", "調整", "実装", "整理", "記入", "検証", "着手"};
  for (std::string_view stem : kStems) {
    for (std::string_view ending : {"します", "いたします", "致します", "させていただきます"}) {
      ja.commit.push_back(std::string(stem) + std::string(ending));
    }
  }
  for (std::string_view fixed : {"送ります", "お送りします", "直します", "やります", "進めます", "調べます", "作ります",
                                 "書きます", "出します", "まとめます", "ておきます", "約束します"}) {
    ja.commit.emplace_back(fixed);
  }
  ja.commit_blockers = {"お願い", "よろしく", "宜しく", "お約束します", "ください",   "下さい",
                        "ご確認", "いただけ", "頂け",   "ませんか",     "でしょうか", "ご査収"};
  ja.their_commit = {"してくれる", "送ってくれる", "対応してくれる", "いただけるとのこと", "してもらえる"};
  ja.waiting = {"待ち", "待っています", "待機", "ブロックされ", "返事待ち", "返信待ち"};
  ja.review = {"レビューお願い",   "レビューをお願い",   "レビューして",     "レビュー依頼",   "レビューを依頼",
               "レビューよろしく", "レビューをよろしく", "レビューいただけ", "レビュー頂け",   "確認お願い",
               "確認をお願い",     "確認よろしく",       "確認してください", "確認して下さい", "ご確認ください",
               "ご確認下さい",     "ご確認のほど",       "ご確認いただけ",   "見てください",   "見て下さい",
               "見ていただけ",     "見てもらえ",         "pr見て",           "目を通して",     "ご review"};
  ja.decision = {"未定", "検討中", "決める必要", "要検討", "決めないと"};
  ja.follow_up = {"フォローアップ", "再度連絡", "後で確認", "改めて連絡"};
  ja.question = {"ますか", "できますか", "いただけますか", "でしょうか", "もらえますか"};
  return ja;
}

// The Japanese cue set, ja().
const CueSet& ja() {
  static const CueSet cues = japanese_cues();
  return cues;
}

template <class Range>
bool contains_any(std::string_view text, const Range& phrases) {
  return std::ranges::any_of(phrases, [&](const auto& phrase) { return text.find(phrase) != std::string_view::npos; });
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool is_ascii_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// Kana, unified ideographs or half-width katakana.
bool is_japanese(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const unicode::Decoded c = unicode::decode_at(text, pos);
    pos += c.length;
    const char32_t cp = c.code_point;
    if ((cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xFF66 && cp <= 0xFF9F)) {
      return true;
    }
  }
  return false;
}

struct Segment {
  std::string_view text;  // trimmed
  bool question = false;  // ended with "?" or "？"
};

std::vector<Segment> segments(std::string_view text) {
  std::vector<Segment> out;
  size_t start = 0;
  const auto push = [&](size_t end, bool question) {
    const std::string_view segment = unicode::trim_white_space(text.substr(start, end - start));
    if (!segment.empty()) out.push_back({segment, question});
  };
  for (size_t pos = 0; pos < text.size();) {
    const unicode::Decoded c = unicode::decode_at(text, pos);
    const char32_t cp = c.code_point;
    const bool question = cp == U'?' || cp == U'\uFF1F';
    if (question || cp == U'\n' || cp == U'!' || cp == U'.' || cp == U'\u3002' || cp == U'\uFF01') {
      push(pos, question);
      start = pos + c.length;
    }
    pos += c.length;
  }
  push(text.size(), false);
  return out;
}

template <class Predicate>
std::string_view trim_start_if(std::string_view text, Predicate drop) {
  return text.substr(unicode::skip_while(text, 0, drop));
}

template <class Predicate>
std::string_view trim_end_if(std::string_view text, Predicate drop) {
  while (!text.empty()) {
    const unicode::Decoded last = unicode::decode_before(text, text.size());
    if (!drop(last.code_point)) break;
    text.remove_suffix(last.length);
  }
  return text;
}

bool is_status_word(std::string_view token) {
  constexpr std::array<std::string_view, 12> kStatuses = {"Open",     "Draft",    "Merged",     "Closed",
                                                          "Approved", "下書き",   "オープン",   "クローズ",
                                                          "ドラフト", "承認済み", "マージ済み", "クローズ済み"};
  return std::ranges::find(kStatuses, token) != kStatuses.end();
}

// An item number beside a status word: a line of a pull-request list.
bool is_pull_request_row(const std::vector<std::string_view>& tokens) {
  std::vector<std::string_view> cells;
  std::ranges::copy_if(tokens, std::back_inserter(cells), [](std::string_view t) { return !is_row_separator(t); });
  for (size_t i = 0; i < cells.size(); ++i) {
    if (!is_item_number(cells[i])) continue;
    if (i + 1 < cells.size() && is_status_word(cells[i + 1])) return true;
    if (i > 0 && is_status_word(cells[i - 1])) return true;
  }
  return false;
}

bool is_tool_status_line(const std::vector<std::string_view>& tokens, std::string_view row) {
  if (tokens.size() < 2) return false;
  constexpr std::array<std::string_view, 8> kJapaneseStatuses = {"完了",   "失敗",   "実行中",   "待機中",
                                                                 "停止中", "処理中", "アイドル", "マージ済み"};
  constexpr std::array<std::string_view, 7> kStatuses = {"Idle",    "Queued",  "Failed",   "Paused",
                                                         "Running", "Stopped", "Completed"};
  if (std::ranges::find(kJapaneseStatuses, tokens[0]) != kJapaneseStatuses.end()) return true;
  if (std::ranges::find(kStatuses, tokens[0]) == kStatuses.end()) return false;
  // A status word in front of a real promise or request still carries it.
  const std::string lower_row = unicode::lower(row);
  return !contains_any(lower_row, kOwnCommitment) && !contains_any(lower_row, their_commitment()) &&
         !contains_any(lower_row, kReview);
}

bool is_bare_heading(std::string_view lower) {
  const std::string_view heading =
      trim_end_if(trim_start_if(lower,
                                [](char32_t c) {
                                  return unicode::is_white_space(c) || c == U'#' || c == U'*' || c == U'-' ||
                                         c == U'\u2022' || c == U'\u25CF' || c == U'\u30FB';
                                }),
                  [](char32_t c) { return unicode::is_white_space(c) || c == U':' || c == U'\uFF1A'; });
  constexpr std::array<std::string_view, 20> kHeadings = {
      "tbd",          "未定",          "waiting",       "follow up",      "follow-up",       "要検討",
      "検討中",       "follow ups",    "follow-ups",    "needs review",   "確認待ち",        "返信待ち",
      "返事待ち",     "review needed", "to be decided", "pending review", "awaiting review", "waiting for review",
      "レビュー待ち", "フォローアップ"};
  return !heading.empty() && std::ranges::find(kHeadings, heading) != kHeadings.end();
}

bool is_noise(std::string_view segment, std::string_view lower) {
  const std::vector<std::string_view> words = unicode::split_white_space(lower);
  // A count and a few words ("3 unread messages"), or a bare number.
  if (!words.empty() && words.size() <= 4 && is_ascii_digits(words.front())) return true;
  constexpr std::array<std::string_view, 4> kFixedNoise = {"verified account @", "background agent", "messages hidden",
                                                           "waiting on google"};
  if (contains_any(lower, kFixedNoise)) return true;
  if (lower.starts_with("waiting") && std::ranges::any_of(words, [](std::string_view word) {
        return word.size() >= 2 && (word.back() == 'h' || word.back() == 'm' || word.back() == 's') &&
               is_ascii_digits(word.substr(0, word.size() - 1));
      })) {
    return true;
  }
  if (contains(lower, "ログイン用のコード") || contains(lower, "お待ちください")) return true;

  const std::string_view row = trim_start_if(segment, [](char32_t c) {
    return unicode::is_white_space(c) || c == U'*' || c == U'\u2022' || c == U'\u25AA' || c == U'\u25CF' ||
           c == U'\u25E6' || c == U'\u30FB';
  });
  const std::vector<std::string_view> tokens = unicode::split_white_space(row);
  if (tokens.size() >= 2 && is_item_number(tokens[0]) && is_row_separator(tokens[1])) return true;
  if (is_pull_request_row(tokens)) return true;
  if (is_tool_status_line(tokens, row)) return true;
  return is_bare_heading(lower);
}

// English cues first, then the Japanese list when the sentence is Japanese.
bool has_cue(std::string_view lower, bool japanese, Phrases english, const std::vector<std::string_view>& ja) {
  return contains_any(lower, english) || (japanese && contains_any(lower, ja));
}

std::optional<Candidate> classify(const Segment& segment, std::string_view lower) {
  const bool japanese = is_japanese(segment.text);
  std::string text = clip(segment.text);
  const auto commitment = [&](Direction direction, double confidence) -> Candidate {
    return Commitment{std::move(text), std::nullopt, confidence, direction};
  };
  const auto loop = [&](LoopKind kind, double confidence) -> Candidate {
    return OpenLoop{std::move(text), std::nullopt, confidence, kind};
  };
  // A Japanese promise phrase inside a request or a question is not the user's promise.
  const bool japanese_commit = japanese && contains_any(lower, ja().commit) &&
                               !contains_any(lower, ja().commit_blockers) &&
                               !(ja().question_blocks_commit && segment.question);
  if (contains_any(lower, kOwnCommitment) || japanese_commit) return commitment(Direction::Mine, kFirmConfidence);
  if (contains_any(lower, their_commitment()) || (japanese && contains_any(lower, ja().their_commit))) {
    return commitment(Direction::Theirs, kLooseConfidence);
  }
  if (has_cue(lower, japanese, kWaiting, ja().waiting)) return loop(LoopKind::WaitingOnThem, kFirmConfidence);
  if (has_cue(lower, japanese, kReview, ja().review)) return loop(LoopKind::ReviewPending, kFirmConfidence);
  if (has_cue(lower, japanese, kDecision, ja().decision)) return loop(LoopKind::DecisionPending, kLooseConfidence);
  if (has_cue(lower, japanese, kFollowUp, ja().follow_up)) return loop(LoopKind::FollowUp, kLooseConfidence);
  if (segment.question && has_cue(lower, japanese, kQuestion, ja().question)) {
    return loop(LoopKind::ReplyNeeded, kLooseConfidence);
  }
  return std::nullopt;
}

}  // namespace

std::vector<Candidate> extract(std::string_view text) {
  std::vector<Candidate> candidates;
  for (const Segment& segment : segments(text)) {
    const std::string lower = unicode::lower(segment.text);
    if (is_noise(segment.text, lower)) continue;
    if (auto candidate = classify(segment, lower)) candidates.push_back(std::move(*candidate));
  }
  return candidates;
}

std::string clip(std::string_view text) {
  if (text.size() <= kClipBytes) return std::string(text);
  size_t cut = kClipBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut));
}

bool is_item_number(std::string_view token) {
  while (!token.empty() && (token.back() == ',' || token.back() == ':' || token.back() == ';')) token.remove_suffix(1);
  const size_t hash = token.rfind('#');
  return hash != std::string_view::npos && is_ascii_digits(token.substr(hash + 1));
}

bool is_row_separator(std::string_view token) {
  constexpr std::array<std::string_view, 8> kSeparators = {"-", "/", "|", "·", "•", "–", "—", "・"};
  return std::ranges::find(kSeparators, token) != kSeparators.end();
}

}  // namespace ombrix_memory::extract
