#include "ombrix_platform/notifications.h"

namespace ombrix_platform::notifications {

std::expected<void, std::string> RecordingNotifier::show(std::string_view title, std::string_view body) {
  std::lock_guard lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  shown_.push_back(Notification{std::string(title), std::string(body)});
  return {};
}

void RecordingNotifier::fail_with(std::optional<std::string> reason) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(reason);
}

std::vector<Notification> RecordingNotifier::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

}  // namespace ombrix_platform::notifications
