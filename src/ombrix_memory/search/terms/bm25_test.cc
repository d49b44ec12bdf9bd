#include "ombrix_memory/search/terms/bm25.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "ombrix_memory/search/terms/concepts.h"
#include "ombrix_memory/search/terms/match_text.h"

namespace ombrix_memory::search::terms {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The expected values are worked out by hand in decimal; allow for rounding.
constexpr double kTolerance = 1e-12;

// A Latin word of three or more letters, as query_concepts makes it.
Concept word(const std::string& w) {
  Concept c;
  c.label = w;
  c.word = w;
  return c;
}

// A two-character Latin word: one gram, counted between word boundaries.
Concept short_word(const std::string& w) {
  Concept c;
  c.label = w;
  c.grams = {w};
  c.short_word = true;
  return c;
}

// A two-character Han unit without okurigana: one gram, no word.
Concept han(const std::string& text) {
  Concept c;
  c.label = text;
  c.grams = {text};
  c.cjk = true;
  return c;
}

// A longer CJK unit: its bigrams and the unit as its word.
Concept cjk_word(const std::string& text, std::vector<std::string> grams) {
  Concept c = han(text);
  c.grams = std::move(grams);
  c.word = text;
  return c;
}

// A scorer over `concepts` whose weights are then set to `idf`, as an owner
// does with its boosts, so the cases below can state the weights directly.
Scorer with_weights(const std::string& query, std::vector<Concept> concepts,
                    const std::vector<double>& idf, double average_length) {
  Scorer scorer(query, std::move(concepts), {}, 1.0, average_length);
  for (size_t i = 0; i < idf.size(); ++i) {
    scorer.idf()[i] = idf[i];
  }
  return scorer;
}

std::vector<double> weights(const Scorer& scorer) { return {scorer.idf().begin(), scorer.idf().end()}; }

TEST(Bm25ScorerTest, WeighsEachConceptByItsInverseDocumentFrequency) {
  // idf = ln(1 + (N - df + 0.5) / (df + 0.5)) with N raised to 1 and df
  // clamped to [0, N], floored at 0.01.
  struct Case {
    std::vector<double> dfs;
    double n;
    double idf;
  };
  const std::vector<Case> cases = {
      {{1.0}, 0.0, std::log(4.0 / 3.0)},         // N 0 counts as 1: ln(1 + 0.5/1.5) = 0.2877
      {{0.0}, 0.0, std::log(4.0)},               // ln(1 + 1.5/0.5) = 1.3863
      {{7.0}, 0.0, std::log(4.0 / 3.0)},         // df lowered to N = 1
      {{0.0}, kNaN, std::log(4.0)},              // a count that is not a number gives 1
      {{0.0}, -5.0, std::log(4.0)},
      {{0.0}, 0.5, std::log(4.0)},
      {{1.0}, 3.0, std::log(8.0 / 3.0)},         // ln(1 + 2.5/1.5) = 0.9808
      {{10.0}, 10.0, std::log(1.0 + 0.5 / 10.5)},  // df = N: 0.0465, still above the floor
      {{50.0}, 10.0, std::log(1.0 + 0.5 / 10.5)},  // df lowered to N
      {{kInf}, 10.0, std::log(1.0 + 0.5 / 10.5)},
      {{1000.0}, 1000.0, 0.01},                  // ln(1 + 0.5/1000.5) = 0.0005, raised to the floor
      {{-3.0}, 10.0, std::log(22.0)},            // df raised to 0: ln(1 + 10.5/0.5)
      {{-kInf}, 10.0, std::log(22.0)},
      {{}, 10.0, std::log(1.0 + 9.5 / 1.5)},     // no entry counts as df 1: 1.9924
      {{kNaN}, 10.0, 0.01},                      // a weight that is not a number takes the floor
  };
  for (const auto& c : cases) {
    const Scorer scorer("alpha", {word("alpha")}, c.dfs, c.n, 100.0);
    ASSERT_EQ(scorer.idf().size(), 1u);
    EXPECT_NEAR(scorer.idf()[0], c.idf, kTolerance) << "N " << c.n;
  }
}

TEST(Bm25ScorerTest, TakesDocumentFrequenciesInConceptOrder) {
  // The slice is shorter than the concepts: the third concept counts as df 1.
  const std::vector<double> dfs = {0.0, 10.0};
  const Scorer scorer("alpha bravo charlie", {word("alpha"), word("bravo"), word("charlie")}, dfs,
                      10.0, 100.0);
  EXPECT_THAT(weights(scorer), testing::ElementsAre(testing::DoubleNear(std::log(22.0), kTolerance),
                                                 testing::DoubleNear(std::log(1.0 + 0.5 / 10.5), kTolerance),
                                                 testing::DoubleNear(std::log(1.0 + 9.5 / 1.5), kTolerance)));

  // Entries beyond the concepts are ignored.
  const std::vector<double> longer = {0.0, 5.0, 5.0};
  const Scorer one("alpha", {word("alpha")}, longer, 10.0, 100.0);
  EXPECT_THAT(weights(one), testing::ElementsAre(testing::DoubleNear(std::log(22.0), kTolerance)));
}

TEST(Bm25ScorerTest, RaisesTheAverageLengthToOne) {
  for (const double average : {0.0, 0.5, -3.0, kNaN}) {
    const Scorer scorer("alpha", {word("alpha")}, {}, 1.0, average);
    EXPECT_EQ(scorer.average_length(), 1.0) << average;
  }
  EXPECT_EQ(Scorer("alpha", {word("alpha")}, {}, 1.0, 42.5).average_length(), 42.5);
}

TEST(Bm25ScorerTest, ScoresWithOkapiBm25) {
  // Each concept found adds idf x tf x 2.2 / (tf + 1.2 x (0.25 + 0.75 x dl / avg)),
  // with dl = characters of the normalised title + characters of the body and
  // tf = 2 x title count + body count. No query here holds CJK, so no phrase bonus.
  struct Case {
    const char* what;
    std::vector<Concept> concepts;
    std::vector<double> idf;
    std::string title;
    std::string body;
    double average_length;
    double score;
  };
  const std::vector<Case> cases = {
      // dl = 10 = avg, tf 1, idf 1: 2.2 / (1 + 1.2 x 1) = 1.0.
      {"average length", {word("alpha")}, {1.0}, "", "alpha beta", 10.0, 1.0},
      {"absent concept", {word("alpha")}, {1.0}, "", "gamma delta", 10.0, 0.0},
      // dl 5, avg 10: 2.2 / (1 + 1.2 x (0.25 + 0.375)) = 2.2 / 1.75.
      {"short candidate", {word("alpha")}, {1.0}, "", "alpha", 10.0, 2.2 / 1.75},
      // dl 20, avg 10: 2.2 / (1 + 1.2 x (0.25 + 1.5)) = 2.2 / 3.1.
      {"long candidate", {word("alpha")}, {1.0}, "", "alpha bravo charlie!", 10.0, 2.2 / 3.1},
      // tf = 2 x 1 + 1 = 3, dl 15 = avg: 3 x 2.2 / (3 + 1.2) = 6.6 / 4.2.
      {"title counts twice", {word("alpha")}, {1.0}, "alpha", "alpha beta", 15.0, 6.6 / 4.2},
      // tf 2, dl 5 + 10 = 15, avg 10: 2 x 2.2 / (2 + 1.2 x (0.25 + 1.125)) = 4.4 / 3.65.
      {"title adds to the length", {word("alpha")}, {1.0}, "alpha", "beta gamma", 10.0, 4.4 / 3.65},
      // tf 2, dl 11 = avg, idf 3: 3 x 2 x 2.2 / (2 + 1.2) = 13.2 / 3.2.
      {"repeated word", {word("alpha")}, {3.0}, "", "alpha alpha", 11.0, 13.2 / 3.2},
      // Each found once at dl = avg: 2.0 x 1.0 + 0.5 x 1.0.
      {"weights per concept", {word("alpha"), word("beta")}, {2.0, 0.5}, "", "alpha beta", 10.0, 2.5},
      {"only the found concept", {word("alpha"), word("zeta")}, {2.0, 0.5}, "", "alpha beta", 10.0, 2.0},
      // "été" is 3 characters (5 bytes): dl = 3 + 5 = 8 = avg, so 1.0.
      {"characters, not bytes", {word("alpha")}, {1.0}, "\u00e9t\u00e9", "alpha", 8.0, 1.0},
      // The body is normalised before counting: dl 10 = avg, tf 1.
      {"normalised body", {word("alpha")}, {1.0}, "", "ALPHA beta", 10.0, 1.0},
      // "ai" inside "maintain" is not counted, the standalone one is: tf 1, dl 11 = avg.
      {"word boundaries", {short_word("ai")}, {1.0}, "", "maintain ai", 11.0, 1.0},
      {"no boundary match", {short_word("ai")}, {1.0}, "", "maintain", 8.0, 0.0},
      // 取消 is not in 取り消し, but its gram is in the body's gram set: tf 1, dl 4 = avg.
      {"complete gram match", {han("\u53d6\u6d88")}, {1.0}, "", "\u53d6\u308a\u6d88\u3057", 4.0, 1.0},
      {"no concepts", {}, {}, "alpha", "alpha", 10.0, 0.0},
      // An owner's boost of 0 silences the concept.
      {"zero weight", {word("alpha")}, {0.0}, "", "alpha beta", 10.0, 0.0},
      // Weights an owner set badly never give a negative or non-finite score.
      {"negative weight", {word("alpha")}, {-1.0}, "", "alpha beta", 10.0, 0.0},
      {"NaN weight", {word("alpha")}, {kNaN}, "", "alpha beta", 10.0, 0.0},
      {"infinite weight", {word("alpha")}, {kInf}, "", "alpha beta", 10.0, 0.0},
      // -1 + 2 x 1.0: what is left positive stands.
      {"mixed weights", {word("alpha"), word("beta")}, {-1.0, 2.0}, "", "alpha beta", 10.0, 1.0},
  };
  for (const auto& c : cases) {
    const Scorer scorer = with_weights("", c.concepts, c.idf, c.average_length);
    MatchText text(c.title, c.body);
    EXPECT_NEAR(scorer.score(text), c.score, kTolerance) << c.what;
  }
}

TEST(Bm25ScorerTest, RaisedAverageLengthScoresAsOne) {
  // avg 0 becomes 1; dl 5: 2.2 / (1 + 1.2 x (0.25 + 3.75)) = 2.2 / 5.8.
  const Scorer scorer = with_weights("", {word("alpha")}, {1.0}, 0.0);
  MatchText text("", "alpha");
  EXPECT_NEAR(scorer.score(text), 2.2 / 5.8, kTolerance);
}

TEST(Bm25ScorerTest, CollectsMultiConceptCjkPhrasesFromTheQuery) {
  const Concept tokyo = han("\u6771\u4eac");        // 東京
  const Concept university = han("\u5927\u5b66");   // 大学
  const Concept kyoto = han("\u4eac\u90fd");        // 京都
  const Concept company = han("\u4f1a\u793e");      // 会社
  const Concept meeting = han("\u4f1a\u8b70");      // 会議
  const Concept material = han("\u8cc7\u6599");     // 資料
  const Concept reservation = han("\u4e88\u7d04");  // 予約
  const Concept meeting_room = cjk_word("\u4f1a\u8b70\u5ba4", {"\u4f1a\u8b70", "\u8b70\u5ba4"});  // 会議室
  const Concept katakana_meeting = cjk_word("\u30df\u30fc\u30c6\u30a3\u30f3\u30b0", {});          // ミーティング
  const Concept latin_tokyo = word("\u6771\u4eac");  // found in the run, but not a CJK concept
  Concept empty;  // neither word nor gram: never counts
  empty.label = "?";
  empty.cjk = true;

  struct Case {
    const char* what;
    std::string query;
    std::vector<Concept> concepts;
    std::vector<std::string> phrases;
  };
  const std::vector<Case> cases = {
      {"Latin query", "alpha beta", {word("alpha"), word("beta")}, {}},
      // 東京の大学: one run of 5 characters holding both concepts.
      {"particle between concepts", "\u6771\u4eac\u306e\u5927\u5b66", {tokyo, university},
       {"\u6771\u4eac\u306e\u5927\u5b66"}},
      // 会議の資料を: the trailing を goes before the run is tested.
      {"trailing particle", "\u4f1a\u8b70\u306e\u8cc7\u6599\u3092", {meeting, material},
       {"\u4f1a\u8b70\u306e\u8cc7\u6599"}},
      // 東京の大学からです: every trailing hiragana goes, one at a time.
      {"trailing hiragana run", "\u6771\u4eac\u306e\u5927\u5b66\u304b\u3089\u3067\u3059",
       {tokyo, university}, {"\u6771\u4eac\u306e\u5927\u5b66"}},
      // 東京の会社 大学: the second run holds one concept only.
      {"one phrase of two runs", "\u6771\u4eac\u306e\u4f1a\u793e \u5927\u5b66", {tokyo, company, university},
       {"\u6771\u4eac\u306e\u4f1a\u793e"}},
      // 東京の大学 京都の会社: two phrases, in query order.
      {"two phrases", "\u6771\u4eac\u306e\u5927\u5b66 \u4eac\u90fd\u306e\u4f1a\u793e",
       {tokyo, university, kyoto, company},
       {"\u6771\u4eac\u306e\u5927\u5b66", "\u4eac\u90fd\u306e\u4f1a\u793e"}},
      // 東京・大学: the middle dot is no CJK character and ends the run.
      {"middle dot splits", "\u6771\u4eac\u30fb\u5927\u5b66", {tokyo, university}, {}},
      // 東京 with the one-character grams 東 and 京: both count, but 2 characters are too few.
      {"two characters", "\u6771\u4eac", {han("\u6771"), han("\u4eac")}, {}},
      {"one CJK concept", "\u6771\u4eac\u306e\u5927\u5b66", {latin_tokyo, university}, {}},
      {"concept without needle", "\u6771\u4eac\u306e\u5927\u5b66", {tokyo, empty}, {}},
      // 会議室の予約: 会議室 counts through its word.
      {"counted by word", "\u4f1a\u8b70\u5ba4\u306e\u4e88\u7d04", {meeting_room, reservation},
       {"\u4f1a\u8b70\u5ba4\u306e\u4e88\u7d04"}},
      // 東京の大学昨日: the date word is replaced by a space before runs are taken.
      {"date stripped", "\u6771\u4eac\u306e\u5927\u5b66\u6628\u65e5", {tokyo, university},
       {"\u6771\u4eac\u306e\u5927\u5b66"}},
      // Half-width ﾐｰﾃｨﾝｸﾞの資料 is NFKC-folded to ミーティングの資料 first.
      {"NFKC", "\uff90\uff70\uff83\uff68\uff9d\uff78\uff9e\u306e\u8cc7\u6599", {katakana_meeting, material},
       {"\u30df\u30fc\u30c6\u30a3\u30f3\u30b0\u306e\u8cc7\u6599"}},
  };
  for (const auto& c : cases) {
    const Scorer scorer(c.query, c.concepts, {}, 1.0, 1.0);
    EXPECT_EQ(scorer.phrases(), c.phrases) << c.what;
  }
}

TEST(Bm25ScorerTest, BuildsPhrasesFromTheQueryConcepts) {
  const std::string query = "\u6771\u4eac\u306e\u5927\u5b66";  // 東京の大学
  const Scorer scorer(query, query_concepts(query), {}, 1.0, 1.0);
  EXPECT_THAT(scorer.phrases(), testing::ElementsAre(query));

  const Scorer latin("Meeting with Al about QA", query_concepts("Meeting with Al about QA"), {}, 1.0, 1.0);
  EXPECT_THAT(latin.phrases(), testing::IsEmpty());
}

TEST(Bm25ScorerTest, AddsHalfTheMeanWeightForEachWholePhrase) {
  const std::string tokyo_university = "\u6771\u4eac\u306e\u5927\u5b66";  // 東京の大学
  const std::vector<Concept> tokyo_and_university = {han("\u6771\u4eac"), han("\u5927\u5b66")};
  struct Case {
    const char* what;
    std::string query;
    std::vector<Concept> concepts;
    std::vector<double> idf;
    std::string title;
    std::string body;
    double average_length;
    double score;
  };
  const std::vector<Case> cases = {
      // 東京の大学に行く, 8 characters = avg: tf 1 each gives 1.0 + 0.5; the phrase adds
      // 0.5 x mean(1.0, 0.5) = 0.375.
      {"phrase in the body", tokyo_university, tokyo_and_university, {1.0, 0.5}, "",
       "\u6771\u4eac\u306e\u5927\u5b66\u306b\u884c\u304f", 8.0, 1.875},
      // 東京にある大学, 7 characters = avg: both concepts, but not the phrase.
      {"concepts apart", tokyo_university, tokyo_and_university, {1.0, 0.5}, "",
       "\u6771\u4eac\u306b\u3042\u308b\u5927\u5b66", 7.0, 1.5},
      // Title only, dl 5 = avg, tf 2 each: 2 x 2.2 / 3.2 = 1.375, times (1.0 + 0.5),
      // plus 0.375 for the phrase.
      {"phrase in the title", tokyo_university, tokyo_and_university, {1.0, 0.5}, tokyo_university, "",
       5.0, 2.0625 + 0.375},
      // 会議の資料が届いた, 9 characters = avg: 1 + 1, and the trimmed phrase 会議の資料
      // adds 0.5 x 1.
      {"trimmed phrase", "\u4f1a\u8b70\u306e\u8cc7\u6599\u3092", {han("\u4f1a\u8b70"), han("\u8cc7\u6599")},
       {1.0, 1.0}, "", "\u4f1a\u8b70\u306e\u8cc7\u6599\u304c\u5c4a\u3044\u305f", 9.0, 2.5},
      // 東京の大学と京都の会社, 11 characters = avg: four concepts at 1.0, two phrases at 0.5.
      {"each phrase", "\u6771\u4eac\u306e\u5927\u5b66 \u4eac\u90fd\u306e\u4f1a\u793e",
       {han("\u6771\u4eac"), han("\u5927\u5b66"), han("\u4eac\u90fd"), han("\u4f1a\u793e")}, {1.0, 1.0, 1.0, 1.0},
       "", "\u6771\u4eac\u306e\u5927\u5b66\u3068\u4eac\u90fd\u306e\u4f1a\u793e", 11.0, 5.0},
      // The mean runs over every weight, the unfound Latin one too: 1 + 1 + 0.5 x (6 / 3).
      {"mean of all weights", tokyo_university + " alpha",
       {han("\u6771\u4eac"), han("\u5927\u5b66"), word("alpha")}, {1.0, 1.0, 4.0}, "", tokyo_university, 5.0,
       3.0},
      {"weights silenced", tokyo_university, tokyo_and_university, {0.0, 0.0}, "", tokyo_university, 5.0, 0.0},
  };
  for (const auto& c : cases) {
    const Scorer scorer = with_weights(c.query, c.concepts, c.idf, c.average_length);
    ASSERT_THAT(scorer.phrases(), testing::SizeIs(testing::Gt(0u))) << c.what;
    MatchText text(c.title, c.body);
    EXPECT_NEAR(scorer.score(text), c.score, kTolerance) << c.what;
  }
}

}  // namespace
}  // namespace ombrix_memory::search::terms
