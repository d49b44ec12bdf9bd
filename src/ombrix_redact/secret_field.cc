#include "ombrix_redact/secret_field.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "ombrix_redact/internal/ascii.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_redact::secret_field {
namespace {

using internal::ascii_lower;
using internal::is_ascii_alnum;
using internal::is_ascii_digit;
using internal::is_ascii_lower;
using internal::is_ascii_upper;

constexpr size_t kMaxHintCharacters = 256;

// Looked for anywhere in the lower-cased hint.
constexpr std::string_view kSecretWords[] = {
    "password",         "passcode",   "passphrase",         "passwort", "kennwort",     "contraseña", "contrasena",
    "mot de passe",     "パスワード", "パスコード",         "暗証番号", "確認コード",   "認証コード", "認証番号",
    "ワンタイムコード", "カード番号", "セキュリティコード", "口座番号", "マイナンバー", "個人番号",   "秘密鍵",
};

// Matched against the words of the hint: either as consecutive words, or
// written together as one word (apikey, 2fa, cardnumber).
constexpr std::string_view kSecretWordSequences[] = {
    "passwd",
    "pin",
    "otp",
    "totp",
    "2 fa",
    "mfa code",
    "one time code",
    "verification code",
    "authentication code",
    "authenticator code",
    "security code",
    "recovery code",
    "backup code",
    "card number",
    "credit card",
    "debit card",
    "cc number",
    "cvv",
    "cvc",
    "csc",
    "ssn",
    "social security",
    "iban",
    "routing number",
    "account number",
    "api key",
    "secret key",
    "private key",
    "client secret",
    "recovery phrase",
    "seed phrase",
    "senha",
};

constexpr std::string_view kSecureTextField = "AXSecureTextField";
constexpr std::string_view kTextEntryRoles[] = {"AXTextField", "AXSearchField", "AXTextArea", "AXComboBox"};

struct FoldedHint {
  std::string folded;   // full-width ASCII as ASCII, ideographic space as space
  std::string lowered;  // the same, lower-cased
};

FoldedHint fold(std::string_view hint) {
  constexpr char32_t kIdeographicSpace = 0x3000;
  FoldedHint out;
  size_t pos = 0;
  for (size_t count = 0; count < kMaxHintCharacters && pos < hint.size(); ++count) {
    const unicode::Decoded c = unicode::decode_at(hint, pos);
    if (c.code_point == unicode::kInvalidByte) {
      out.folded.push_back(hint[pos]);
      out.lowered.push_back(hint[pos]);
    } else {
      const char32_t folded = c.code_point == kIdeographicSpace ? U' ' : unicode::fold_fullwidth(c.code_point);
      unicode::append_utf8(out.folded, folded);
      const unicode::LowerCase lower = unicode::lower_full(folded);
      for (size_t i = 0; i < lower.size; ++i) {
        unicode::append_utf8(out.lowered, lower.code_points[i]);
      }
    }
    pos += c.length;
  }
  return out;
}

// The ASCII-lower-cased words of the hint. Only ASCII letters and digits form
// words; camel case, digit boundaries and an acronym before a capitalised word
// (APIKey) also split them.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  const auto end_word = [&] {
    if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!is_ascii_alnum(c)) {
      end_word();
      continue;
    }
    if (!word.empty()) {
      const char previous = text[i - 1];
      const char next = i + 1 < text.size() ? text[i + 1] : '\0';
      const bool splits = (is_ascii_lower(previous) && is_ascii_upper(c)) ||
                          is_ascii_digit(previous) != is_ascii_digit(c) ||
                          (is_ascii_upper(previous) && is_ascii_upper(c) && is_ascii_lower(next));
      if (splits) {
        end_word();
      }
    }
    word.push_back(ascii_lower(c));
  }
  end_word();
  return words;
}

// True when `word` is `entry` written without its spaces.
bool is_joined_form(std::string_view word, std::string_view entry) {
  size_t matched = 0;
  for (const char c : entry) {
    if (c == ' ') {
      continue;
    }
    if (matched == word.size() || word[matched] != c) {
      return false;
    }
    ++matched;
  }
  return matched == word.size();
}

// True when the words from `first` on are the space-separated words of `entry`.
bool spells_entry(std::span<const std::string> words, size_t first, std::string_view entry) {
  size_t i = first;
  size_t start = 0;
  while (true) {
    const size_t space = entry.find(' ', start);
    const std::string_view part = entry.substr(start, space - start);  // to the end when there is no space
    if (i == words.size() || words[i] != part) {
      return false;
    }
    ++i;
    if (space == std::string_view::npos) {
      return true;
    }
    start = space + 1;
  }
}

bool names_sequence(std::span<const std::string> words, std::string_view entry) {
  for (size_t i = 0; i < words.size(); ++i) {
    if (is_joined_form(words[i], entry) || spells_entry(words, i, entry)) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool hint_names_secret(std::string_view hint) {
  const FoldedHint hint_text = fold(hint);
  if (std::ranges::any_of(kSecretWords,
                          [&](std::string_view w) { return hint_text.lowered.find(w) != std::string::npos; })) {
    return true;
  }
  const std::vector<std::string> words = words_of(hint_text.folded);
  return std::ranges::any_of(kSecretWordSequences,
                             [&](std::string_view entry) { return names_sequence(words, entry); });
}

std::optional<bool> secret_by_role(std::string_view role, std::optional<std::string_view> subrole) {
  if (role == kSecureTextField || subrole == kSecureTextField) {
    return true;
  }
  if (std::ranges::find(kTextEntryRoles, role) == std::end(kTextEntryRoles)) {
    return false;
  }
  return std::nullopt;
}

}  // namespace ombrix_redact::secret_field
