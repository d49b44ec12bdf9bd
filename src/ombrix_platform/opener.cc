#include "ombrix_platform/opener.h"

#include "ombrix_platform/process.h"

namespace ombrix_platform::opener {

std::expected<std::string, std::string> checked_target(std::string_view target) {
  if (target.empty()) return std::unexpected(std::string("nothing to open"));
  if (target.find('\0') != std::string_view::npos) return std::unexpected(std::string("a target holds a NUL byte"));
  if (target.front() == '-') return std::unexpected("a target may not begin with \"-\": " + std::string(target));
  return std::string(target);
}

std::expected<void, std::string> XdgOpener::open(std::string_view target) {
  auto checked = checked_target(target);
  if (!checked) return std::unexpected(checked.error());
  auto child = process::spawn(program_, {*checked});
  if (!child) return std::unexpected(child.error());
  process::reap_when_done(*child);
  return {};
}

std::expected<int, std::string> XdgOpener::open_and_wait(std::string_view target) {
  auto checked = checked_target(target);
  if (!checked) return std::unexpected(checked.error());
  auto child = process::spawn(program_, {*checked});
  if (!child) return std::unexpected(child.error());
  return process::wait_for(*child);
}

std::expected<void, std::string> RecordingOpener::open(std::string_view target) {
  auto status = open_and_wait(target);
  if (!status) return std::unexpected(status.error());
  return {};
}

std::expected<int, std::string> RecordingOpener::open_and_wait(std::string_view target) {
  auto checked = checked_target(target);
  if (!checked) return std::unexpected(checked.error());
  std::lock_guard lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  opened_.push_back(std::move(*checked));
  return status_;
}

void RecordingOpener::answer(int status) {
  std::lock_guard lock(mutex_);
  status_ = status;
}

void RecordingOpener::fail_with(std::optional<std::string> reason) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(reason);
}

std::vector<std::string> RecordingOpener::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

}  // namespace ombrix_platform::opener
