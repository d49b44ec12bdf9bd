#include "ombrix_memory/state/quote_identity.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ombrix_memory::state {
namespace {

TEST(SourceQuoteStart, MatchesExactlyOrWordByWordAcrossAnyWhiteSpace) {
  struct Case {
    std::string name;
    std::string source;
    std::string quote;
    std::optional<size_t> start;
  };
  const Case cases[] = {
      {"empty quote", "", "", std::nullopt},
      {"white space only", "a \t b", " \t\u3000", std::nullopt},
      {"exact", "please send it", "send", 7},
      {"first of two", "ok ok", "ok", 0},
      {"other white space", "please send the   report today", "send the\nreport", 7},
      {"no space in the source", "send the report", "send thereport", std::nullopt},
      {"last word may be cut", "read the report", "the rep", 5},
      {"a word before the last must end in white space", "the report", "th report", std::nullopt},
      {"first word may end a longer word", "other\u00a0day", "her day", 2},
      {"case must agree", "Send the report", "send  the report", std::nullopt},
      {"punctuation must agree", "send the report.", "send the report!", std::nullopt},
      {"a later candidate of the first word", "send it; send\u3000 it back", "send  it back", 9},
      {"overlapping first words", "aaa b", "aa  b", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(source_quote_start(c.source, c.quote), c.start);
  }
}

TEST(QuoteIdentity, ReducesAQuoteToItsStatementAndTrailingMentions) {
  struct Case {
    std::string quote;
    std::string text;
    std::vector<std::string> mentions;
  };
  const Case cases[] = {
      {"> Ship it on Friday. @Ops @qa", "Ship it on Friday", {"ops", "qa"}},
      {"Ship it on Friday cc @qa @ops!", "Ship it on Friday", {"ops", "qa"}},
      {"Ship it @qa cc", "Ship it @qa cc", {}},
      {">>  Done.", "Done", {}},
      {"Thanks @qa", "Thanks", {"qa"}},
      {"@qa", "@qa", {}},
      {"Thanks @\u00c9lise @\u00e9lise", "Thanks", {"\u00e9lise"}},
      {"Ok \uff20Ann\u3002", "Ok", {"ann"}},
      {"Ok @" + std::string(40, 'a'), "Ok", {std::string(40, 'a')}},
      {"Ok @" + std::string(41, 'a'), "Ok @" + std::string(41, 'a'), {}},
      {"See @team/ops", "See @team/ops", {}},
      {"See @#ops", "See @#ops", {}},
      {"Yes?! ", "Yes", {}},
      {"  many\n\tspaces  here ", "many spaces here", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quote);
    const QuoteIdentity identity = quote_identity_parts(c.quote);
    EXPECT_EQ(identity.text, c.text);
    EXPECT_EQ(identity.mentions, c.mentions);
    EXPECT_EQ(quote_identity(c.quote), c.text);
  }
}

TEST(SameQuoteIdentity, MentionsMustAgreeOnlyWhenBothHaveThem) {
  EXPECT_TRUE(same_quote_identity("> Ship it on Friday. @Ops @qa", "Ship it on Friday cc @qa @ops!"));
  EXPECT_FALSE(same_quote_identity("Ship it @ops", "Ship it @qa"));
  EXPECT_TRUE(same_quote_identity("Ship it @ops", "Ship it."));
  EXPECT_FALSE(same_quote_identity("Ship it", "ship it"));
}

TEST(Attribution, ReadsTheStableTokensOfTheNearestLabelLine) {
  struct Case {
    std::string name;
    std::string quote;
    std::string capture;
    std::optional<std::string> label;
  };
  const Case cases[] = {
      {"speaker and time on the line above", "send the deck", "Alice Smith 10:42 AM\nsend the deck\n", "Alice Smith"},
      {"label before the quote on its own line", "send the deck", "Bo: send the deck", "Bo:"},
      {"time-only lines are skipped", "send the deck", "Cy\r\nYesterday 9:15\r\n\r\nsend the deck", "Cy"},
      {"only three lines are read", "send the deck", "Dee\nmon\n10:00\nnow\nsend the deck", ""},
      {"nothing before it", "send the deck", "send the deck", ""},
      {"absent", "send the deck", "Alice\nsomething else", std::nullopt},
      {"twice outside quotes", "ok", "Alice\nok\nBob\nok", std::nullopt},
      {"quoted copies do not count", "ok", "Alice\n> ok\nBob\nok", "Bob"},
      {"only quoted copies", "ok", "Alice\n> ok", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(attribution(c.quote, c.capture), c.label);
  }
}

TEST(SameCaptureQuote, NeedsBothAttributableAndAgreeingLabels) {
  const std::string capture = "Alice 10:42\nsend the deck\nBob 10:43\nwill do\nAlice 10:44\nthanks\n> will do";
  EXPECT_TRUE(same_capture_quote("send the deck", "thanks", capture));
  EXPECT_FALSE(same_capture_quote("send the deck", "will do", capture));
  EXPECT_FALSE(same_capture_quote("send the deck", "missing", capture));
  EXPECT_TRUE(same_capture_quote("send the deck", "send the deck", "send the deck"))
      << "an empty label agrees with any";
  EXPECT_FALSE(same_capture_quote("ok", "ok", "Alice\nok\nBob\nok"));
}

}  // namespace
}  // namespace ombrix_memory::state
