#pragma once

#include <atomic>
#include <memory>

namespace ombrix_core::analytics {

// The shared handle through which features capture product-analytics events.
// Cheap to copy: every copy shares one opt-out flag, so a user's opt-out stops
// capture everywhere at once.
class AnalyticsHandle {
 public:
  explicit AnalyticsHandle(bool opted_out) : opted_out_(std::make_shared<std::atomic<bool>>(opted_out)) {}

  bool opted_out() const { return opted_out_->load(std::memory_order_acquire); }

 private:
  std::shared_ptr<std::atomic<bool>> opted_out_;
};

}  // namespace ombrix_core::analytics
