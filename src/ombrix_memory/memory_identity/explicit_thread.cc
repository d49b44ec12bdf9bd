#include "ombrix_memory/memory_identity/explicit_thread.h"

#include "ombrix_memory/thread/key.h"

namespace ombrix_memory::memory_identity {

std::optional<std::string> explicit_thread(std::string_view source, std::optional<std::string_view> app_bundle_id,
                                           std::optional<std::string_view> window_title,
                                           std::optional<std::string_view> thread_key) {
  if (!thread_key || thread_key->empty()) {
    return std::nullopt;
  }
  const std::optional<std::string> derived = thread::thread_key(source, std::nullopt, app_bundle_id, window_title);
  if (derived && *derived == *thread_key) {
    return std::nullopt;
  }
  return std::string(*thread_key);
}

}  // namespace ombrix_memory::memory_identity
