#include "ombrix_redact/identifiers.h"

#include <algorithm>
#include <span>

#include "ombrix_redact/internal/ascii.h"
#include "ombrix_redact/internal/fullwidth_digits.h"
#include "ombrix_redact/internal/identifier_numbers.h"
#include "ombrix_redact/internal/rewriter.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_redact::identifiers {
namespace {

using internal::is_ascii_alnum;
using internal::is_ascii_digit;

struct Label {
  std::string_view text;
  bool ascii;
};

constexpr Label label(std::string_view text) {
  return {text, std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })};
}

// Consulted in order; the first label found is the only one tried. ASCII labels
// are compared without ASCII case, the others byte for byte.
constexpr Label kLabels[] = {
    label("social security number"),
    label("social_security_number"),
    label("individual number"),
    label("individual_number"),
    label("passport number"),
    label("passport_number"),
    label("passport"),
    label("mynumber"),
    label("my number"),
    label("my_number"),
    label("マイナンバー"),
    label("個人番号"),
    label("パスポート"),
    label("旅券番号"),
    label("旅券"),
    label("ssn"),
};

constexpr size_t kMaxLabelSeparators = 4;
constexpr size_t kMyNumberLength = 14;
constexpr size_t kMinValueLength = 6;
constexpr size_t kMaxValueLength = 20;

bool label_matches(std::string_view text, const Label& candidate, bool allow_ascii_labels) {
  if (candidate.ascii) {
    return allow_ascii_labels && internal::starts_with_ascii_ci(text, candidate.text);
  }
  return text.starts_with(candidate.text);
}

bool is_label_separator(char32_t c) {
  switch (c) {
    case U'#':
    case U'.':
    case U':':
    case U'=':
    case U'>':
    case U'の':
    case U'は':
    case U'・':
    case U'：':
      return true;
    default:
      return unicode::is_white_space(c);
  }
}

// A My Number written as dddd-dddd-dddd or dddd dddd dddd that ends here.
bool is_my_number(std::string_view text) {
  if (text.size() < kMyNumberLength) {
    return false;
  }
  const char separator = text[4];
  if (separator != '-' && separator != ' ') {
    return false;
  }
  for (size_t i = 0; i < kMyNumberLength; ++i) {
    const bool ok = i == 4 || i == 9 ? text[i] == separator : is_ascii_digit(text[i]);
    if (!ok) {
      return false;
    }
  }
  if (text.size() == kMyNumberLength) {
    return true;
  }
  const char next = text[kMyNumberLength];
  const bool goes_on = is_ascii_alnum(next) || (next == separator && text.size() > kMyNumberLength + 1 &&
                                                is_ascii_digit(text[kMyNumberLength + 1]));
  return !goes_on;
}

bool is_value_char(char c) { return is_ascii_alnum(c) || c == '-'; }

// The identifier span that starts at `pos`, or for a label the span of its value.
std::optional<ByteRange> identifier_at(std::string_view scanned, size_t pos) {
  const bool word_start = pos == 0 || !is_ascii_alnum(scanned[pos - 1]);
  if (const auto value = match_labelled_id(scanned.substr(pos), word_start)) {
    return ByteRange{pos + value->start, pos + value->end};
  }
  if (!word_start) {
    return std::nullopt;
  }
  if (const size_t length = internal::us_ssn_length(scanned, pos)) {
    return ByteRange{pos, pos + length};
  }
  if (const size_t length = internal::payment_card_length(scanned, pos)) {
    return ByteRange{pos, pos + length};
  }
  return std::nullopt;
}

// Scans `scanned` and masks the matching spans of `input`. `input_offset` maps
// offsets of `scanned` to offsets of `input`; empty when the two are the same text.
Redacted mask_scanned(std::string_view input, std::string_view scanned, std::span<const size_t> input_offset) {
  const auto to_input = [input_offset](size_t offset) { return input_offset.empty() ? offset : input_offset[offset]; };
  internal::Rewriter out(input);
  size_t pos = 0;
  while (pos < scanned.size()) {
    if (const auto masked = identifier_at(scanned, pos)) {
      out.replace(to_input(masked->start), to_input(masked->end), kMask);
      pos = masked->end;
    } else {
      pos += unicode::decode_at(scanned, pos).length;
    }
  }
  return std::move(out).finish();
}

}  // namespace

std::optional<ByteRange> match_labelled_id(std::string_view text, bool allow_ascii_labels) {
  const auto* found =
      std::ranges::find_if(kLabels, [&](const Label& l) { return label_matches(text, l, allow_ascii_labels); });
  if (found == std::end(kLabels)) {
    return std::nullopt;
  }
  size_t pos = found->text.size();
  for (size_t skipped = 0; skipped < kMaxLabelSeparators && pos < text.size(); ++skipped) {
    const unicode::Decoded c = unicode::decode_at(text, pos);
    if (!is_label_separator(c.code_point)) {
      break;
    }
    pos += c.length;
  }
  const std::string_view rest = text.substr(pos);
  if (is_my_number(rest)) {
    return ByteRange{pos, pos + kMyNumberLength};
  }
  // Reading one byte past the longest value is enough to reject a longer run.
  const std::string_view value =
      rest.substr(0, internal::count_leading(rest.substr(0, kMaxValueLength + 1), is_value_char));
  if (value.size() < kMinValueLength || value.size() > kMaxValueLength || std::ranges::none_of(value, is_ascii_digit)) {
    return std::nullopt;
  }
  return ByteRange{pos, pos + value.size()};
}

Redacted mask_high_risk_identifiers(std::string_view text) {
  // Every identifier form holds at least one digit, so a text without digits
  // cannot change and its labels need not be looked for.
  const bool fullwidth_digits = internal::contains_fullwidth_digit(text);
  if (!fullwidth_digits && std::ranges::none_of(text, is_ascii_digit)) {
    return Redacted::unchanged(text);
  }
  if (fullwidth_digits || internal::contains_ideographic_space(text)) {
    const internal::AsciiDigitsCopy copy = internal::with_ascii_digits(text);
    return mask_scanned(text, copy.text, copy.input_offset);
  }
  return mask_scanned(text, text, {});
}

}  // namespace ombrix_redact::identifiers
