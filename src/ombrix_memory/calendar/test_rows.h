#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/calendar/upsert.h"

namespace ombrix_memory::calendar::test_rows {

// A Google Calendar event as the sync hands it over; answers its occurrence id.
inline int64_t add_occurrence(sqlite::Connection& db, std::string_view external_id, int64_t start_at, int64_t end_at,
                              const std::vector<Attendee>& attendees = {}, bool all_day = false,
                              std::string_view title = "Weekly sync", std::string_view source = "gcal") {
  auto id = upsert(db,
                   OccurrenceUpsert{std::nullopt, source, external_id, attendees, title, start_at, end_at,
                                    std::nullopt, all_day, false},
                   1);
  EXPECT_TRUE(id && id->has_value()) << (id ? "blank id" : id.error().to_string());
  return id && *id ? **id : 0;
}

}  // namespace ombrix_memory::calendar::test_rows
