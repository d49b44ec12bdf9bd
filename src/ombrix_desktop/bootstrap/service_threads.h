#pragma once

#include <pthread.h>

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace ombrix_desktop::bootstrap {

// A service thread's stack: set explicitly, since a thread's default on Linux is 8 MiB.
inline constexpr std::size_t kServiceThreadStack = 2 * 1024 * 1024;

// The background services that need the memory, each on its own thread, kept
// by the shell so that an exit can stop them before the memory closes.
class ServiceThreads {
 public:
  // A service's body: it returns soon after `stop` is requested.
  using Body = std::function<void(std::stop_token stop)>;

  ServiceThreads() = default;
  ServiceThreads(const ServiceThreads&) = delete;
  ServiceThreads& operator=(const ServiceThreads&) = delete;
  // Stops and joins whatever still runs, without a bound.
  ~ServiceThreads();

  // Starts `body` on a new thread; why not, when the thread cannot be created.
  std::expected<void, std::string> spawn(Body body);

  // Asks every service to stop and waits at most `bound` for them all; true
  // when they all ended. One still at work past the bound is left to run on
  // alone: it keeps what it holds until it ends.
  bool stop_and_join(std::chrono::milliseconds bound);

 private:
  std::stop_source stop_;
  std::vector<pthread_t> threads_;
};

}  // namespace ombrix_desktop::bootstrap
