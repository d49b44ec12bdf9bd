#include "ombrix_core/memory_startup/startup_thread.h"

#include <pthread.h>

#include <cstring>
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
  auto arguments = std::make_unique<ThreadArguments>(
      ThreadArguments{std::move(context), std::move(post), std::move(complete)});
  pthread_attr_t attributes;
  if (int error = pthread_attr_init(&attributes); error != 0) return std::unexpected(std::string(strerror(error)));
  int error = pthread_attr_setstacksize(&attributes, kStartupThreadStack);
  if (error == 0) error = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  if (error == 0) error = pthread_create(&thread, &attributes, thread_main, arguments.get());
  pthread_attr_destroy(&attributes);
  if (error != 0) return std::unexpected(std::string(strerror(error)));
  arguments.release();
  return {};
}

}  // namespace ombrix_core::memory_startup
