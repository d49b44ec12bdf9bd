#include "ombrix_memory/browser_provenance/digest.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix_memory::browser_provenance {
namespace {

TEST(DigestTest, IsLowerCaseHexSha256) {
  EXPECT_EQ(digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(digest(std::string("a\0b", 3)), digest(std::string("a\0b", 3)));
  EXPECT_NE(digest(std::string("a\0b", 3)), digest("a"));
}

TEST(DigestTest, DigestTextMustBeSixtyFourLowerCaseHexDigits) {
  EXPECT_TRUE(is_digest_text(digest("abc")));
  EXPECT_FALSE(is_digest_text(std::string(63, 'a')));
  EXPECT_FALSE(is_digest_text(std::string(65, 'a')));
  EXPECT_FALSE(is_digest_text(std::string(63, 'a') + "A"));
  EXPECT_FALSE(is_digest_text(std::string(63, 'a') + "g"));
}

}  // namespace
}  // namespace ombrix_memory::browser_provenance
