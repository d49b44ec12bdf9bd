#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ombrix_memory/migration_runner/error.h"

namespace ombrix_memory::migration_runner {

// One migration: a version, a short name and a checksum, with SQL text when it
// comes from the build and without when it was read back from the history table.
// Two migrations are the same for the history when version, short name and
// checksum are equal.
class Migration {
 public:
  // A migration of the build. Its checksum is SipHash-1-3 with an all-zero key
  // over the short name, one 0xFF byte, the version as 4 little-endian bytes,
  // the SQL text and one 0xFF byte. `full_name` is "V<version>__<short name>": the
  // version a signed 32-bit decimal number written without leading zeros or
  // plus sign, the short name one or more of [a-z0-9_]. Anything else fails,
  // which is what lets the runner write names into SQL as plain literals.
  static std::expected<Migration, RunnerError> from_sql(std::string_view full_name, std::string sql);
  // A migration as the history table recorded it: no SQL, the stored checksum.
  static Migration from_history(int32_t version, std::string name, uint64_t checksum, std::string applied_on);

  int32_t version() const { return version_; }
  // The short name, without "V<version>__".
  const std::string& name() const { return name_; }
  uint64_t checksum() const { return checksum_; }
  const std::optional<std::string>& sql() const { return sql_; }
  // When the history recorded it; none for a migration of the build.
  const std::optional<std::string>& applied_on() const { return applied_on_; }

  // "V<version>__<short name>", as error texts show it.
  std::string to_string() const;
  bool same_as(const Migration& other) const;

 private:
  Migration(int32_t version, std::string name, uint64_t checksum, std::optional<std::string> sql,
            std::optional<std::string> applied_on);

  int32_t version_;
  std::string name_;
  uint64_t checksum_;
  std::optional<std::string> sql_;
  std::optional<std::string> applied_on_;
};

}  // namespace ombrix_memory::migration_runner
