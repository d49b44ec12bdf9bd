#include "ombrix_memory/memory_identity/entity_name_key.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix_memory::memory_identity {
namespace {

TEST(EntityNameKey, FoldsCaseAccentsCompatibilityFormsAndSpacing) {
  struct Case {
    std::string name;
    std::string key;
  };
  const Case cases[] = {
      {"  Zo\u00eb   Neil ", "zoe neil"},
      {"JOS\u00c9", "jose"},
      {"\u0130stanbul", "istanbul"},
      {"\uff21\uff22\uff23", "abc"},
      {"\ufb01nance", "finance"},
      {"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2"},
      {"Ann\nLee", "ann lee"},
      {"Ann\u00a0\u3000Lee", "ann lee"},
      {"", ""},
      {" \t\u0301 ", ""},
      // Punctuation separates names, and only the diacritics block is dropped.
      {"O'Neil", "o'neil"},
      {"O\u2019Neil", "o\u2019neil"},
      {"\u30ac", "\u30ab\u3099"},
      {"\ud55c", "\u1112\u1161\u11ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(entity_name_key(c.name), c.key);
  }
}

TEST(EntityNameKey, KeepsInvalidBytes) {
  EXPECT_EQ(entity_name_key("A\xff"
                            "B"),
            "a\xff"
            "b");
}

}  // namespace
}  // namespace ombrix_memory::memory_identity
