#include "ombrix_redact/internal/identifier_numbers.h"

#include <array>
#include <span>

#include "ombrix_redact/internal/ascii.h"

namespace ombrix_redact::internal {
namespace {

bool all_digits(std::string_view text) { return count_leading(text, is_ascii_digit) == text.size(); }

int number_of(std::string_view digits) {
  int value = 0;
  for (const char d : digits) {
    value = value * 10 + (d - '0');
  }
  return value;
}

bool is_group_separator(char c) { return c == ' ' || c == '-' || c == '.'; }

// From the rightmost digit, every second digit is doubled (less 9 above 9); the sum must end in 0.
bool passes_luhn(std::span<const int> digits) {
  int sum = 0;
  bool doubled = false;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    int d = *it;
    if (doubled) {
      d = d * 2 > 9 ? d * 2 - 9 : d * 2;
    }
    sum += d;
    doubled = !doubled;
  }
  return sum % 10 == 0;
}

}  // namespace

size_t us_ssn_length(std::string_view text, size_t pos) {
  constexpr size_t kLength = 11;
  const std::string_view s = text.substr(pos);
  if (s.size() < kLength) {
    return 0;
  }
  const char separator = s[3];
  const std::string_view area = s.substr(0, 3);
  const std::string_view group = s.substr(4, 2);
  const std::string_view serial = s.substr(7, 4);
  if (!is_group_separator(separator) || s[6] != separator || !all_digits(area) || !all_digits(group) ||
      !all_digits(serial)) {
    return 0;
  }
  // A number that goes on (more digits, a fourth group) is something else.
  if (s.size() > kLength) {
    const char next = s[kLength];
    if (is_ascii_digit(next) || (separator == '-' && next == '-') ||
        (next == separator && s.size() > kLength + 1 && is_ascii_digit(s[kLength + 1]))) {
      return 0;
    }
  }
  // With spaces or dots, a digit group just before makes it the tail of a longer number.
  if (separator != '-' && pos >= 2 && text[pos - 1] == separator && is_ascii_digit(text[pos - 2])) {
    return 0;
  }
  const int area_number = number_of(area);
  if (area_number == 0 || area_number == 666 || area_number >= 900 || number_of(group) == 0 || number_of(serial) == 0) {
    return 0;
  }
  return kLength;
}

size_t payment_card_length(std::string_view text, size_t pos) {
  constexpr size_t kMinDigits = 13;
  constexpr size_t kMaxDigits = 19;
  constexpr size_t kMaxGroupWithSeparators = 6;
  // At most 19 digits with one separator between each two are read, so the
  // look-ahead from any position is bounded by 37 bytes.
  std::array<int, kMaxDigits> digits{};
  size_t count = 0;
  size_t group = 0;
  char separator = 0;
  size_t i = pos;
  size_t end = pos;
  while (i < text.size()) {
    const char c = text[i];
    if (is_ascii_digit(c)) {
      if (count == kMaxDigits) {
        return 0;
      }
      digits[count++] = c - '0';
      ++group;
      if (separator != 0 && group > kMaxGroupWithSeparators) {
        return 0;
      }
      end = ++i;
      continue;
    }
    if (!is_group_separator(c)) {
      break;
    }
    if (count == 0) {
      return 0;
    }
    if (i + 1 == text.size() || !is_ascii_digit(text[i + 1])) {
      break;
    }
    if ((separator != 0 && c != separator) || group > kMaxGroupWithSeparators) {
      return 0;
    }
    separator = c;
    group = 0;
    ++i;
  }
  if (count < kMinDigits || (end < text.size() && is_ascii_alnum(text[end]))) {
    return 0;
  }
  return passes_luhn(std::span<const int>(digits.data(), count)) ? end - pos : 0;
}

}  // namespace ombrix_redact::internal
