#include "ombrix_memory/migration_runner/migration.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <span>
#include <utility>

#include "ombrix_memory/migration_runner/siphash13.h"

namespace ombrix_memory::migration_runner {
namespace {

bool is_name_character(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

bool is_snake_case(std::string_view name) { return !name.empty() && std::ranges::all_of(name, is_name_character); }

// Only the canonical spelling is accepted, so a name and its version text always round-trip.
std::optional<int32_t> parse_version(std::string_view text) {
  int32_t version = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), version);
  if (error != std::errc() || end != text.data() + text.size() || std::to_string(version) != text) {
    return std::nullopt;
  }
  return version;
}

std::span<const uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

uint64_t checksum_of(std::string_view name, int32_t version, std::string_view sql) {
  static constexpr uint8_t kSeparator[] = {0xff};
  const auto bits = static_cast<uint32_t>(version);
  const uint8_t version_bytes[] = {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
  SipHash13 hash(SipHash13::Key{});
  hash.write(bytes_of(name));
  hash.write(kSeparator);
  hash.write(version_bytes);
  hash.write(bytes_of(sql));
  hash.write(kSeparator);
  return hash.finish();
}

}  // namespace

Migration::Migration(int32_t version, std::string name, uint64_t checksum, std::optional<std::string> sql,
                     std::optional<std::string> applied_on)
    : version_(version),
      name_(std::move(name)),
      checksum_(checksum),
      sql_(std::move(sql)),
      applied_on_(std::move(applied_on)) {}

std::expected<Migration, RunnerError> Migration::from_sql(std::string_view full_name, std::string sql) {
  const size_t separator = full_name.find("__");
  std::optional<int32_t> version;
  std::string_view name;
  if (full_name.starts_with('V') && separator != std::string_view::npos) {
    version = parse_version(full_name.substr(1, separator - 1));
    name = full_name.substr(separator + 2);
  }
  if (!version || !is_snake_case(name)) {
    return std::unexpected(RunnerError(fmt::format(
        "migration name {} is not V<version>__<name> with a 32-bit version and a name of [a-z0-9_]", full_name)));
  }
  const uint64_t checksum = checksum_of(name, *version, sql);
  return Migration(*version, std::string(name), checksum, std::move(sql), std::nullopt);
}

Migration Migration::from_history(int32_t version, std::string name, uint64_t checksum, std::string applied_on) {
  return Migration(version, std::move(name), checksum, std::nullopt, std::move(applied_on));
}

std::string Migration::to_string() const { return fmt::format("V{}__{}", version_, name_); }

bool Migration::same_as(const Migration& other) const {
  return version_ == other.version_ && name_ == other.name_ && checksum_ == other.checksum_;
}

}  // namespace ombrix_memory::migration_runner
