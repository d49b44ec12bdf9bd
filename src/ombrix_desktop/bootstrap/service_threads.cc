#include "ombrix_desktop/bootstrap/service_threads.h"

#include <cstring>
#include <ctime>
#include <memory>
#include <utility>

namespace ombrix_desktop::bootstrap {

namespace {

struct Start {
  ServiceThreads::Body body;
  std::stop_token stop;
};

void* thread_main(void* raw) {
  const std::unique_ptr<Start> start(static_cast<Start*>(raw));
  start->body(start->stop);
  return nullptr;
}

timespec realtime_deadline(std::chrono::milliseconds bound) {
  timespec deadline{};
  clock_gettime(CLOCK_REALTIME, &deadline);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(bound);
  deadline.tv_sec += seconds.count();
  deadline.tv_nsec += std::chrono::duration_cast<std::chrono::nanoseconds>(bound - seconds).count();
  if (deadline.tv_nsec >= 1'000'000'000) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1'000'000'000;
  }
  return deadline;
}

}  // namespace

ServiceThreads::~ServiceThreads() {
  stop_.request_stop();
  for (const pthread_t thread : threads_) pthread_join(thread, nullptr);
}

std::expected<void, std::string> ServiceThreads::spawn(Body body) {
  auto start = std::make_unique<Start>(Start{std::move(body), stop_.get_token()});
  pthread_attr_t attributes;
  if (const int error = pthread_attr_init(&attributes); error != 0) return std::unexpected(std::string(strerror(error)));
  int error = pthread_attr_setstacksize(&attributes, kServiceThreadStack);
  pthread_t thread;
  if (error == 0) error = pthread_create(&thread, &attributes, thread_main, start.get());
  pthread_attr_destroy(&attributes);
  if (error != 0) return std::unexpected(std::string(strerror(error)));
  static_cast<void>(start.release());  // the thread owns it now
  threads_.push_back(thread);
  return {};
}

bool ServiceThreads::stop_and_join(std::chrono::milliseconds bound) {
  stop_.request_stop();
  const timespec deadline = realtime_deadline(bound);
  bool all_ended = true;
  for (const pthread_t thread : threads_) {
    if (pthread_timedjoin_np(thread, nullptr, &deadline) != 0) {
      pthread_detach(thread);
      all_ended = false;
    }
  }
  threads_.clear();
  return all_ended;
}

}  // namespace ombrix_desktop::bootstrap
