#pragma once

#include <algorithm>
#include <concepts>
#include <optional>
#include <ranges>
#include <string_view>

namespace ombrix_redact::secret_field {

// True when a field hint (label, placeholder, identifier, description) names a
// secret: a password, one-time code, card or account number, key, and the like,
// in English, several European languages or Japanese. Reads at most the first
// 256 characters; full-width ASCII counts as ASCII. Words inside identifiers
// are found (PINCode, cardNumber, api_key, 2FA), but not letters inside a word
// (spinner, opinion).
bool hint_names_secret(std::string_view hint);

// What the accessibility role and subrole alone say about a field: true for a
// secure text field, false for any role that is not a text-entry role
// (AXTextField, AXSearchField, AXTextArea, AXComboBox), nullopt when the hints
// must decide.
std::optional<bool> secret_by_role(std::string_view role, std::optional<std::string_view> subrole);

// True when the field holds a secret: by its role, or, for a text-entry role,
// because one of its hints names a secret. Hints may be any range of strings or
// string views; with no hints only the role decides.
template <class Hints>
requires std::ranges::input_range<const Hints&> &&
    std::convertible_to<std::ranges::range_reference_t<const Hints&>, std::string_view>
bool is_secret_field(std::string_view role, std::optional<std::string_view> subrole, const Hints& hints) {
  if (const auto decided = secret_by_role(role, subrole)) {
    return *decided;
  }
  return std::ranges::any_of(hints, [](std::string_view hint) { return hint_names_secret(hint); });
}

}  // namespace ombrix_redact::secret_field
