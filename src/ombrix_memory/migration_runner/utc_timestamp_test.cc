#include "ombrix_memory/migration_runner/utc_timestamp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace ombrix_memory::migration_runner {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

TEST(Rfc3339Utc, WritesMicrosecondsRoundedDownInUtc) {
  struct Case {
    system_clock::time_point moment;
    std::string text;
  };
  const Case cases[] = {
      {sys_days{1970y / 1 / 1}, "1970-01-01T00:00:00.000000Z"},
      {sys_days{2026y / 12 / 17} + 18h + 20min + 123456789ns, "2026-12-17T18:20:00.123456Z"},
      {sys_days{2024y / 2 / 29} + 23h + 59min + 59s + 999999us, "2024-02-29T23:59:59.999999Z"},
      {sys_days{1970y / 1 / 1} - 1ns, "1969-12-31T23:59:59.999999Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(rfc3339_utc(c.moment), c.text);
}

}  // namespace
}  // namespace ombrix_memory::migration_runner
