#pragma once

#include <cstddef>
#include <string_view>

// Recognisers for identifier numbers written in ASCII digits. Each looks at a
// bounded number of bytes from `pos`, so trying them at every position of a
// text stays linear.
namespace ombrix_redact::internal {

// Length (11) of a valid US social security number at `pos`, or 0. The three
// groups are separated by one repeated "-", " " or "."; area 000, 666 and
// 900-999, group 00 and serial 0000 are not valid. A number that runs on into
// more digits or further groups is not taken.
size_t us_ssn_length(std::string_view text, size_t pos);

// Length of a payment card number at `pos` (digits and the separators between
// them), or 0: 13 to 19 digits passing the Luhn check, not followed by an ASCII
// letter or digit, optionally grouped by one kind of separator (" ", "-" or
// ".") into groups of at most six digits.
size_t payment_card_length(std::string_view text, size_t pos);

}  // namespace ombrix_redact::internal
