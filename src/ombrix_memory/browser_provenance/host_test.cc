#include "ombrix_memory/browser_provenance/host.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix_memory::browser_provenance {
namespace {

TEST(CanonicalHostTest, AcceptsOnlyTheStoredForm) {
  struct Case {
    std::string host;
    bool canonical;
  };
  const std::string label63(63, 'a');
  const Case cases[] = {
      {"example.com", true},
      {"localhost", true},
      {"127.0.0.1", true},
      {"a-b.example", true},
      {label63 + ".com", true},
      {std::string(64, 'a') + ".com", false},
      {"Example.com", false},
      {"example.com.", false},
      {".example.com", false},
      {"example..com", false},
      {"-example.com", false},
      {"example-.com", false},
      {"exa_mple.com", false},
      {"ex\xc3\xa4mple.com", false},
      {"", false},
      // 253 and 254 bytes: four labels of 63 plus one more label.
      {label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b'), true},
      {label63 + "." + label63 + "." + label63 + "." + std::string(62, 'b'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(canonical_host(c.host), c.canonical) << c.host;
}

}  // namespace
}  // namespace ombrix_memory::browser_provenance
