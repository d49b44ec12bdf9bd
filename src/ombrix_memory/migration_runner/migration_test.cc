#include "ombrix_memory/migration_runner/migration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace ombrix_memory::migration_runner {
namespace {

TEST(MigrationFromSql, AcceptsOnlyCanonicalVersionsAndSnakeCaseNames) {
  struct Case {
    std::string full_name;
    std::optional<int32_t> version;  // none: rejected
    std::string name;
  };
  const Case cases[] = {
      {"V1__init", 1, "init"},
      {"V136__add_2fa_tokens", 136, "add_2fa_tokens"},
      {"V2147483647__last", 2147483647, "last"},
      {"V-2147483648__first", -2147483648, "first"},
      {"V7__double__underscore", 7, "double__underscore"},
      {"V0___", 0, "_"},
      {"V2147483648__too_big", std::nullopt, ""},
      {"V01__leading_zero", std::nullopt, ""},
      {"V+1__plus", std::nullopt, ""},
      {"V-0__minus_zero", std::nullopt, ""},
      {"V__no_version", std::nullopt, ""},
      {"v1__lower_v", std::nullopt, ""},
      {"1__no_v", std::nullopt, ""},
      {"V1_single_underscore", std::nullopt, ""},
      {"V1__", std::nullopt, ""},
      {"V1__Upper", std::nullopt, ""},
      {"V1__with-dash", std::nullopt, ""},
      {"V1__with space", std::nullopt, ""},
      {"V1__quote'", std::nullopt, ""},
      {"V1__caf\u00e9", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto migration = Migration::from_sql(c.full_name, "SELECT 1;");
    ASSERT_EQ(migration.has_value(), c.version.has_value()) << c.full_name;
    if (!migration) continue;
    EXPECT_EQ(migration->version(), *c.version);
    EXPECT_EQ(migration->name(), c.name);
    EXPECT_EQ(migration->to_string(), c.full_name);
    EXPECT_EQ(migration->sql(), "SELECT 1;");
    EXPECT_FALSE(migration->applied_on());
  }
}

TEST(MigrationFromSql, NamesTheRejectedNameAndTheExpectedForm) {
  auto migration = Migration::from_sql("V1__Bad", "");
  ASSERT_FALSE(migration);
  EXPECT_EQ(migration.error().to_string(),
            "migration name V1__Bad is not V<version>__<name> with a 32-bit version and a name of [a-z0-9_]");
}

TEST(MigrationSameAs, ComparesVersionNameAndChecksumOnly) {
  const Migration built = *Migration::from_sql("V3__three", "SELECT 3;");
  struct Case {
    Migration other;
    bool same;
  };
  const Case cases[] = {
      {Migration::from_history(3, "three", built.checksum(), "2026-01-01T00:00:00.000000Z"), true},
      {Migration::from_history(4, "three", built.checksum(), ""), false},
      {Migration::from_history(3, "tres", built.checksum(), ""), false},
      {Migration::from_history(3, "three", built.checksum() + 1, ""), false},
      {*Migration::from_sql("V3__three", "SELECT 3;\n"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(built.same_as(c.other), c.same) << c.other.to_string();
}

}  // namespace
}  // namespace ombrix_memory::migration_runner
