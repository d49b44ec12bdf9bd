#include "ombrix_redact/redacted.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix_redact {
namespace {

Redacted keep(std::string_view text) { return Redacted::unchanged(text); }
Redacted shout(std::string_view text) { return Redacted::rewritten(std::string(text) + "!"); }

TEST(Redacted, UnchangedBorrowsAndRewrittenOwns) {
  const std::string text = "hello";
  const Redacted borrowed = Redacted::unchanged(text);
  EXPECT_FALSE(borrowed.changed());
  EXPECT_EQ(borrowed.view().data(), text.data());

  Redacted owned = Redacted::rewritten("bye");
  EXPECT_TRUE(owned.changed());
  EXPECT_EQ(owned.view(), "bye");
  EXPECT_EQ(std::move(owned).into_string(), "bye");
  EXPECT_EQ(Redacted::unchanged(text).into_string(), "hello");
}

TEST(Redacted, ThenHandsBackTheEarlierResultWhenAStepChangesNothing) {
  const std::string text = "hello";
  const Redacted borrowed = Redacted::unchanged(text).then(keep).then(keep);
  EXPECT_FALSE(borrowed.changed());
  EXPECT_EQ(borrowed.view().data(), text.data());

  const Redacted changed_once = Redacted::unchanged(text).then(shout).then(keep);
  EXPECT_TRUE(changed_once.changed());
  EXPECT_EQ(changed_once.view(), "hello!");

  EXPECT_EQ(Redacted::unchanged(text).then(shout).then(shout).view(), "hello!!");
}

}  // namespace
}  // namespace ombrix_redact
