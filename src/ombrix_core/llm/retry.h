#pragma once

#include <chrono>

#include "ombrix_core/llm/llm_error.h"

namespace ombrix_core::llm::retry {

// Whether trying the same call again may succeed: transport failures, rate
// limits and provider errors that end in a 5xx status.
bool is_retryable(const LlmError& error);

// A fraction in [0, 1), different on every call and on every thread, so that
// tasks told to wait the same time do not all come back at once.
double jitter_unit();

// `delay` stretched by `fraction` of itself: between delay and twice the delay,
// saturating. Fractions outside [0, 1] are clamped; NaN and infinities count as 0.
std::chrono::nanoseconds spread_retry_after(std::chrono::nanoseconds delay, double fraction);

}  // namespace ombrix_core::llm::retry
