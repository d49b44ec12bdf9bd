#pragma once

#include <chrono>
#include <functional>
#include <stop_token>

namespace ombrix_core {

// Waits `delay` unless `stop` is requested first; false when stopped. The
// background jobs wait through one of these so that tests can drive their
// loops and the program can end them without waiting out an hour.
using StoppableSleep = std::function<bool(std::chrono::seconds delay, std::stop_token stop)>;

// The real wait: the full delay (a spurious wake-up waits on), cut short only by `stop`.
bool sleep_unless_stopped(std::chrono::seconds delay, std::stop_token stop);

}  // namespace ombrix_core
