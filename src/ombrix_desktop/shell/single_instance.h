#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <variant>

namespace ombrix_desktop::shell {

// One running desktop per user: the first holds a lock file and listens on a
// private socket beside it; a later start tells it so and leaves.
class SingleInstance {
 public:
  struct Forwarded {};  // another instance runs and was told of this launch

  // `on_second_launch` runs on the listener's thread for each later start of
  // this user (a peer of another user is refused). `folder` holds
  // "quiln.lock" and "quiln.sock" and must be private to the user.
  static std::expected<std::variant<std::unique_ptr<SingleInstance>, Forwarded>, std::string> acquire(
      const std::filesystem::path& folder, std::function<void()> on_second_launch);

  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  // Stops listening and releases the lock.
  ~SingleInstance();

 private:
  SingleInstance(int lock_fd, int listen_fd, int wake_fd_read, int wake_fd_write, std::filesystem::path socket,
                 std::function<void()> on_second_launch);
  void listen_loop();

  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int wake_read_ = -1;
  int wake_write_ = -1;
  std::filesystem::path socket_;
  std::function<void()> on_second_launch_;
  std::thread listener_;
};

}  // namespace ombrix_desktop::shell
