#include "ombrix_core/memory_startup/startup_thread.h"

#include <pthread.h>

#include <cstring>
#include <ctime>
#include <memory>

#include "ombrix_core/log.h"
#include "ombrix_core/startup_health.h"

namespace ombrix_core::memory_startup {
namespace {

struct ThreadArguments {
  StartupContext context;
  PostToMain post;
  CompleteOnMain complete;
};

void* thread_main(void* raw) {
  std::unique_ptr<ThreadArguments> arguments(static_cast<ThreadArguments*>(raw));
  run_memory_startup(arguments->context, arguments->post, std::move(arguments->complete));
  return nullptr;
}

std::expected<pthread_t, std::string> start_thread(StartupContext context, PostToMain post, CompleteOnMain complete,
                                                   int detach_state) {
  auto arguments = std::make_unique<ThreadArguments>(
      ThreadArguments{std::move(context), std::move(post), std::move(complete)});
  pthread_attr_t attributes;
  if (int error = pthread_attr_init(&attributes); error != 0) return std::unexpected(std::string(strerror(error)));
  int error = pthread_attr_setstacksize(&attributes, kStartupThreadStack);
  if (error == 0) error = pthread_attr_setdetachstate(&attributes, detach_state);
  pthread_t thread;
  if (error == 0) error = pthread_create(&thread, &attributes, thread_main, arguments.get());
  pthread_attr_destroy(&attributes);
  if (error != 0) return std::unexpected(std::string(strerror(error)));
  arguments.release();
  return thread;
}

}  // namespace

void run_memory_startup(const StartupContext& context, const PostToMain& post, CompleteOnMain complete) {
  auto outcome = std::make_shared<MemoryStartupOutcome>(std::unexpected(DatabaseStartupFailure::OpenFailed));
  try {
    *outcome = memory_db(context);
  } catch (...) {
    *outcome = std::unexpected(DatabaseStartupFailure::OpenFailed);
  }
  auto posted = post([outcome, complete = std::move(complete)] { complete(std::move(*outcome)); });
  if (!posted) {
    startup_health::set_memory_db_error(DatabaseStartupFailure::OpenFailed);
    log::line("[startup] could not install memory services: " + posted.error());
  }
}

std::expected<void, std::string> spawn_memory_startup(StartupContext context, PostToMain post,
                                                      CompleteOnMain complete) {
  auto started = start_thread(std::move(context), std::move(post), std::move(complete), PTHREAD_CREATE_DETACHED);
  if (!started) return std::unexpected(started.error());
  return {};
}

std::expected<std::unique_ptr<StartupThread>, std::string> StartupThread::start(StartupContext context,
                                                                                PostToMain post,
                                                                                CompleteOnMain complete) {
  auto started = start_thread(std::move(context), std::move(post), std::move(complete), PTHREAD_CREATE_JOINABLE);
  if (!started) return std::unexpected(started.error());
  return std::unique_ptr<StartupThread>(new StartupThread(*started));
}

StartupThread::~StartupThread() {
  if (!joined_) pthread_detach(thread_);
}

bool StartupThread::wait(std::chrono::milliseconds bound) {
  if (joined_) return true;
  timespec deadline{};
  clock_gettime(CLOCK_REALTIME, &deadline);
  const auto total_ns = deadline.tv_nsec + std::chrono::nanoseconds(bound).count();
  deadline.tv_sec += static_cast<time_t>(total_ns / 1'000'000'000);
  deadline.tv_nsec = static_cast<long>(total_ns % 1'000'000'000);
  joined_ = pthread_timedjoin_np(thread_, nullptr, &deadline) == 0;
  return joined_;
}

}  // namespace ombrix_core::memory_startup
