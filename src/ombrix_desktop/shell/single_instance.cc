#include "ombrix_desktop/shell/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>

namespace ombrix_desktop::shell {

namespace {

std::string failure(std::string_view what) { return fmt::format("{}: {}", what, std::strerror(errno)); }

std::expected<sockaddr_un, std::string> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof(address.sun_path)) return std::unexpected("single-instance socket path too long");
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// Tells the running instance of a later launch. Waits for its
// acknowledgement, so the caller may exit as soon as this returns.
std::expected<void, std::string> forward(const std::filesystem::path& socket) {
  const auto address = socket_address(socket);
  if (!address) return std::unexpected(address.error());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(failure("socket"));
  std::expected<void, std::string> result;
  char ack = 0;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
    result = std::unexpected(failure("connect to the running instance"));
  } else if (::write(fd, "L", 1) != 1 || ::read(fd, &ack, 1) != 1) {
    result = std::unexpected(failure("the running instance did not answer"));
  }
  ::close(fd);
  return result;
}

}  // namespace

std::expected<std::variant<std::unique_ptr<SingleInstance>, SingleInstance::Forwarded>, std::string>
SingleInstance::acquire(
    const std::filesystem::path& folder, std::function<void()> on_second_launch) {
  const std::filesystem::path lock_path = folder / "quiln.lock";
  const std::filesystem::path socket_path = folder / "quiln.sock";
  const int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return std::unexpected(failure("open the instance lock"));
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(lock_fd);
    if (error != EWOULDBLOCK) return std::unexpected(fmt::format("lock the instance: {}", std::strerror(error)));
    auto forwarded = forward(socket_path);
    if (!forwarded) return std::unexpected(forwarded.error());
    return Forwarded{};
  }
  // We hold the lock, so a socket file left here is a dead instance's.
  ::unlink(socket_path.c_str());
  const auto address = socket_address(socket_path);
  const int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int wake[2] = {-1, -1};
  const mode_t old_mask = ::umask(0077);  // the socket exists 0600 from its first moment
  const bool bound = address && listen_fd >= 0 &&
                     ::bind(listen_fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0;
  ::umask(old_mask);
  if (!bound || ::listen(listen_fd, 8) != 0 || ::pipe2(wake, O_CLOEXEC) != 0) {
    std::string error = address ? failure("listen for later launches") : address.error();
    if (listen_fd >= 0) ::close(listen_fd);
    ::close(lock_fd);
    return std::unexpected(std::move(error));
  }
  return std::unique_ptr<SingleInstance>(
      new SingleInstance(lock_fd, listen_fd, wake[0], wake[1], socket_path, std::move(on_second_launch)));
}

SingleInstance::SingleInstance(int lock_fd, int listen_fd, int wake_read, int wake_write, std::filesystem::path socket,
                               std::function<void()> on_second_launch)
    : lock_fd_(lock_fd),
      listen_fd_(listen_fd),
      wake_read_(wake_read),
      wake_write_(wake_write),
      socket_(std::move(socket)),
      on_second_launch_(std::move(on_second_launch)),
      listener_([this] { listen_loop(); }) {}

SingleInstance::~SingleInstance() {
  if (listener_.joinable()) {
    [[maybe_unused]] const auto written = ::write(wake_write_, "x", 1);
    listener_.join();
  }
  if (listen_fd_ >= 0) {
    ::unlink(socket_.c_str());
    ::close(listen_fd_);
  }
  for (int fd : {wake_read_, wake_write_, lock_fd_}) {
    if (fd >= 0) ::close(fd);
  }
}

void SingleInstance::listen_loop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    const int peer = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) continue;
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    char launch = 0;
    const bool same_user = ::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
                           credentials.uid == ::getuid();
    if (same_user && ::read(peer, &launch, 1) == 1 && launch == 'L') {
      on_second_launch_();
      [[maybe_unused]] const auto written = ::write(peer, "A", 1);
    }
    ::close(peer);
  }
}

}  // namespace ombrix_desktop::shell
