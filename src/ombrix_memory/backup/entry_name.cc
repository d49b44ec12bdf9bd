#include "ombrix_memory/backup/entry_name.h"

#include <charconv>
#include <string_view>

#include "ombrix_redact/unicode.h"

namespace ombrix_memory::backup {
namespace {

constexpr std::string_view kTemporaryPrefix = ".backup-";
constexpr std::string_view kFinalPrefix = "backup-";

bool is_utf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const auto c = ombrix_redact::unicode::decode_at(text, pos);
    if (c.code_point == ombrix_redact::unicode::kInvalidByte) return false;
    pos += c.length;
  }
  return true;
}

bool is_ascii_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || is_ascii_lower(c); }

// "" or "-" followed by one or more lower-case letters: the suffix a journal file adds.
std::optional<bool> journal_suffix(std::string_view rest) {
  if (rest.empty()) return false;
  if (rest.size() < 2 || rest[0] != '-') return std::nullopt;
  for (char c : rest.substr(1)) {
    if (!is_ascii_lower(c)) return std::nullopt;
  }
  return true;
}

// A decimal number that fills the whole text, with an optional '+' (and '-'
// for signed types), as a strict integer parse reads it.
template <class Int>
std::optional<Int> parse_decimal(std::string_view text) {
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) return std::nullopt;
  }
  Int value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<EntryName> classify_entry(const std::filesystem::path& path) {
  const std::filesystem::path file_name = path.filename();
  const std::string& name = file_name.native();
  if (name.empty() || name == "." || name == ".." || !is_utf8(name)) return std::nullopt;

  EntryName entry;
  std::string_view stem;
  const std::string_view whole = name;
  if (whole.starts_with(kTemporaryPrefix)) {
    const std::string_view rest = whole.substr(kTemporaryPrefix.size());
    const size_t end = rest.find(".tmp");
    if (end == std::string_view::npos || !journal_suffix(rest.substr(end + 4))) return std::nullopt;
    stem = rest.substr(0, end);
    entry.kind = EntryKind::Temporary;
  } else if (whole.starts_with(kFinalPrefix)) {
    const std::string_view rest = whole.substr(kFinalPrefix.size());
    const size_t end = rest.find(".db");
    if (end == std::string_view::npos) return std::nullopt;
    const auto side = journal_suffix(rest.substr(end + 3));
    if (!side) return std::nullopt;
    stem = rest.substr(0, end);
    entry.kind = *side ? EntryKind::SideFile : EntryKind::Final;
  } else {
    return std::nullopt;
  }

  const size_t dash = stem.find('-');
  if (dash == std::string_view::npos || dash + 1 == stem.size()) return std::nullopt;
  const std::string_view timestamp = stem.substr(0, dash);
  std::string_view token = stem.substr(dash + 1);
  const auto timestamp_ms = parse_decimal<int64_t>(timestamp);
  if (!timestamp_ms) return std::nullopt;
  for (char c : token) {
    if (!is_ascii_alnum(c)) return std::nullopt;
  }
  entry.timestamp_ms = *timestamp_ms;

  if (entry.kind != EntryKind::Temporary) {
    const size_t g = token.rfind('G');
    if (g != std::string_view::npos && g > 0) {
      if (const auto generation = parse_decimal<uint64_t>(token.substr(g + 1))) {
        entry.generation = *generation;
        token = token.substr(0, g);
      }
    }
  }

  const bool trailing_r = token.ends_with('R');
  const std::string_view searched = trailing_r ? token.substr(0, token.size() - 1) : token;
  const size_t m = searched.rfind('M');
  if (m != std::string_view::npos && m > 0) entry.migration_target = parse_decimal<uint32_t>(searched.substr(m + 1));
  entry.set_aside = entry.migration_target.has_value() && trailing_r;

  entry.key.reserve(timestamp.size() + 1 + token.size());
  entry.key.append(timestamp).append("-").append(token);
  return entry;
}

}  // namespace ombrix_memory::backup
