#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/calendar/occurrence.h"

namespace ombrix_memory::calendar {

// The compact JSON stored in `attendees`: objects with "email", "name",
// "is_self" and "response" in that order, absent texts as null. "[]" when a
// text is not valid UTF-8 and cannot be written as JSON.
std::string attendees_json(const std::vector<Attendee>& attendees);

// The attendees of a stored list. Each may be an object (missing keys absent
// or false, unknown keys ignored) or an array of up to the four values in key
// order. A repeated key, a value of the wrong type or text that is not a JSON
// array gives an empty list: a half-read list would name the wrong people.
std::vector<Attendee> parse_attendees(std::string_view json);

}  // namespace ombrix_memory::calendar
