#pragma once

#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// User notifications (a title and a line of text). The headless programs have
// no notification centre: their notifier records what it was asked to show.
namespace ombrix_platform::notifications {

struct Notification {
  std::string title;
  std::string body;
  bool operator==(const Notification&) const = default;
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Shows the notification; a text saying why when it cannot be shown.
  virtual std::expected<void, std::string> show(std::string_view title, std::string_view body) = 0;
};

// Keeps every notification it shows, or fails with the reason it was given.
// Safe to share between threads.
class RecordingNotifier final : public Notifier {
 public:
  std::expected<void, std::string> show(std::string_view title, std::string_view body) override;
  // From now on every show fails with `reason` (none: shows again).
  void fail_with(std::optional<std::string> reason);
  std::vector<Notification> shown() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Notification> shown_;
  std::optional<std::string> failure_;
};

}  // namespace ombrix_platform::notifications
