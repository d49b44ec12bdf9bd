#include "ombrix_redact/secret_field.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_redact/testing/expect_redacted.h"

namespace ombrix_redact::secret_field {
namespace {

using testing::repeat;

TEST(HintNamesSecret, RecognisesSecretHints) {
  const std::vector<std::string> hints = {
      "PINCode",         "cardNumber",    "2FA",          "CVV2",          "Password",
      "ＰＡＳＳＷＯＲＤ", "パスワードを入力", "Mot de passe", "CONTRASEÑA",    "APIKey",
      "api_key",         "One-time code", "Enter your OTP", "seedPhrase",  "IBAN",
      "credit-card-number", "verificationCode", "口座番号", "senha",        "client\u3000secret",
  };
  for (const std::string& hint : hints) {
    SCOPED_TRACE(hint);
    EXPECT_TRUE(hint_names_secret(hint));
  }
}

TEST(HintNamesSecret, LeavesOtherHintsAlone) {
  const std::vector<std::string> hints = {
      "spinner", "opinion", "Search", "Email address", "First name", "Shipping address",
      "Topping", "passport", "", "\xFF\xC3",
  };
  for (const std::string& hint : hints) {
    SCOPED_TRACE(hint);
    EXPECT_FALSE(hint_names_secret(hint));
  }
}

TEST(HintNamesSecret, ReadsOnlyTheFirst256Characters) {
  // Characters, not bytes: each "あ" is three bytes.
  EXPECT_TRUE(hint_names_secret(repeat("あ", 248) + "password"));
  EXPECT_FALSE(hint_names_secret(repeat("あ", 249) + "password"));
  EXPECT_TRUE(hint_names_secret(repeat("x ", 124) + "card pin"));
  EXPECT_FALSE(hint_names_secret(repeat("x ", 127) + " pin"));
}

struct FieldCase {
  std::string name;
  std::string role;
  std::optional<std::string_view> subrole;
  std::vector<std::string_view> hints;
  bool expected;
};

TEST(IsSecretField, RoleDecidesFirstThenHints) {
  const std::vector<FieldCase> cases = {
      {"secure role", "AXSecureTextField", std::nullopt, {}, true},
      {"secure subrole", "AXTextField", "AXSecureTextField", {}, true},
      {"not a text-entry role", "AXButton", std::nullopt, {"Password"}, false},
      {"text field with a secret hint", "AXTextField", std::nullopt, {"Password"}, true},
      {"text area with ordinary hints", "AXTextArea", std::nullopt, {"Notes", "Write anything"}, false},
      {"any one hint suffices", "AXComboBox", std::nullopt, {"Search", "Card number"}, true},
      {"search field without hints", "AXSearchField", std::nullopt, {}, false},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_secret_field(c.role, c.subrole, c.hints), c.expected);
  }
}

TEST(IsSecretField, TakesAnyRangeOfStrings) {
  const std::vector<std::string> owned = {"Username", "Passcode"};
  const std::array<const char*, 1> literals = {"Nickname"};
  EXPECT_TRUE(is_secret_field("AXTextField", std::nullopt, owned));
  EXPECT_FALSE(is_secret_field("AXTextField", std::nullopt, literals));
}

}  // namespace
}  // namespace ombrix_redact::secret_field
