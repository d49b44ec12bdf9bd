#include "ombrix_memory/state/admitted.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ombrix_memory::state {
namespace {

TEST(AdmittedJson, IsTheAscendingArrayOrNullWithoutASet) {
  EXPECT_EQ(admitted_json(AdmittedIds{9, -3, 4}), "[-3,4,9]");
  EXPECT_EQ(admitted_json(AdmittedIds{}), "[]");
  EXPECT_EQ(admitted_json(std::nullopt), std::nullopt);
}

TEST(IdScope, RestrictsAColumnToTheListedIds) {
  const std::vector<int64_t> ids = {12, 3};
  EXPECT_EQ(id_scope("a.id", ids), " AND a.id IN (12,3)");
  EXPECT_EQ(id_scope("a.id", std::span<const int64_t>()), " AND a.id IN ()");
  EXPECT_EQ(id_scope("a.id", std::nullopt), "");
}

}  // namespace
}  // namespace ombrix_memory::state
