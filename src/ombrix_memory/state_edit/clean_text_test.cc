#include "ombrix_memory/state_edit/clean_text.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix_memory::state_edit {
namespace {

TEST(CleanText, TrimsSanitisesAndRefusesEmptyOrLongTexts) {
  struct Case {
    const char* name;
    std::string text;
    size_t limit;
    bool empty_allowed;
    std::expected<std::optional<std::string>, Refusal> cleaned;
  };
  const Case cases[] = {
      {"trimmed", "  send the deck \n", 100, false, "send the deck"},
      {"hidden characters go, then the space they left", "\u200b ship it\u200b ", 100, false, "ship it"},
      {"a secret is redacted before it is stored", "token sk-abcdefghijklmnopqrstuvwx", 100, false,
       "token [redacted]"},
      {"nothing left, refused", " \u200b\t", 100, false, std::unexpected(Refusal{"invalid empty text"})},
      {"nothing left, allowed", "   ", 100, true, std::nullopt},
      {"exactly the limit in characters, not bytes", "日本語のテキスト", 8, false, "日本語のテキスト"},
      {"one character over", "日本語のテキストだ", 8, false, std::unexpected(Refusal{"invalid text too long"})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clean_text(c.text, c.limit, c.empty_allowed), c.cleaned) << c.name;
  }
}

}  // namespace
}  // namespace ombrix_memory::state_edit
