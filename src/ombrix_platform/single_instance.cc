#include "ombrix_platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>

#include "ombrix_platform/internal/private_folder.h"

namespace ombrix_platform::single_instance {
namespace {

using internal::UniqueFd;

constexpr const char* kLockName = "instance.lock";
constexpr const char* kSocketName = "instance.sock";
constexpr std::string_view kAcknowledgement = "ok\n";
// A launch's arguments are a command line: far below this.
constexpr size_t kMaxRequest = 1 << 20;
constexpr auto kPeerTimeout = std::chrono::seconds(5);
// How long a second launch keeps trying while the first one starts or stops.
constexpr auto kAcquireLimit = std::chrono::seconds(10);
constexpr auto kAcquireRetry = std::chrono::milliseconds(50);

void log_line(const std::string& text) {
  const std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string system_error(const std::string& what) { return what + ": " + ::strerror(errno); }

std::optional<sockaddr_un> address_of(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

void set_timeouts(int fd) {
  timeval limit{};
  limit.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(kPeerTimeout).count();
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// The credentials of the process at the other end of a connected socket.
std::optional<ucred> peer_of(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer) return std::nullopt;
  return peer;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

// Everything the peer sends until it stops sending; nothing past `limit` bytes or on a failure.
std::optional<std::string> receive_all(int fd, size_t limit) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(got));
    if (bytes.size() > limit) return std::nullopt;
  }
}

std::optional<Launch> parse_launch(const std::string& text) {
  const nlohmann::json document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) return std::nullopt;
  const auto args = document.find("args");
  const auto cwd = document.find("cwd");
  if (args == document.end() || cwd == document.end() || !args->is_array() || !cwd->is_string()) return std::nullopt;
  Launch launch{{}, cwd->get<std::string>()};
  for (const nlohmann::json& arg : *args) {
    if (!arg.is_string()) return std::nullopt;
    launch.args.push_back(arg.get<std::string>());
  }
  return launch;
}

std::expected<std::unique_ptr<Primary>, std::string> listen_as_primary(UniqueFd lock,
                                                                       const std::filesystem::path& socket_path,
                                                                       uid_t owner,
                                                                       SecondLaunchHandler on_second_launch) {
  const auto address = address_of(socket_path);
  if (!address) return std::unexpected(socket_path.string() + ": path too long for a socket");
  // Left by an instance that ended without removing it: whoever holds the lock owns the name.
  ::unlink(socket_path.c_str());
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener.valid()) return std::unexpected(system_error("socket"));
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    return std::unexpected(system_error("bind " + socket_path.string()));
  }
  if (::chmod(socket_path.c_str(), 0600) != 0 || ::listen(listener.get(), 8) != 0) {
    return std::unexpected(system_error("listen " + socket_path.string()));
  }
  UniqueFd stop(::eventfd(0, EFD_CLOEXEC));
  if (!stop.valid()) return std::unexpected(system_error("eventfd"));
  return std::make_unique<Primary>(std::move(lock), std::move(listener), std::move(stop), socket_path, owner,
                                   std::move(on_second_launch));
}

enum class Handover { kDone, kNobodyListening, kFailed };

// Hands the launch to the instance listening on the socket.
Handover hand_over(const std::filesystem::path& socket_path, const Launch& launch, uid_t owner, std::string& error) {
  const auto address = address_of(socket_path);
  if (!address) {
    error = socket_path.string() + ": path too long for a socket";
    return Handover::kFailed;
  }
  UniqueFd connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!connection.valid()) {
    error = system_error("socket");
    return Handover::kFailed;
  }
  if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    error = system_error("connect " + socket_path.string());
    return Handover::kNobodyListening;
  }
  set_timeouts(connection.get());
  const auto peer = peer_of(connection.get());
  if (!peer || !peer_allowed(*peer, owner)) {
    error = "the process on " + socket_path.string() + " belongs to another user";
    return Handover::kFailed;
  }
  const std::string request = nlohmann::json{{"args", launch.args}, {"cwd", launch.cwd}}.dump();
  if (!send_all(connection.get(), request) || ::shutdown(connection.get(), SHUT_WR) != 0) {
    error = system_error("sending the launch");
    return Handover::kFailed;
  }
  const auto reply = receive_all(connection.get(), kAcknowledgement.size());
  if (reply != kAcknowledgement) {
    error = "the running instance did not take the launch";
    return Handover::kFailed;
  }
  return Handover::kDone;
}

}  // namespace

bool peer_allowed(const ucred& peer, uid_t owner) { return peer.uid == owner; }

Primary::Primary(UniqueFd lock, UniqueFd listener, UniqueFd stop, std::filesystem::path socket_path, uid_t owner,
                 SecondLaunchHandler on_second_launch)
    : lock_(std::move(lock)),
      listener_(std::move(listener)),
      stop_(std::move(stop)),
      socket_path_(std::move(socket_path)),
      owner_(owner),
      on_second_launch_(std::move(on_second_launch)),
      thread_([this] { serve(); }) {}

Primary::~Primary() {
  const uint64_t one = 1;
  (void)!::write(stop_.get(), &one, sizeof one);
  thread_.join();
  // The name goes before the lock, so whoever takes the lock next finds no stale socket of ours.
  ::unlink(socket_path_.c_str());
}

void Primary::serve() {
  for (;;) {
    pollfd ready[2] = {{listener_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
    if (::poll(ready, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (ready[1].revents != 0) return;
    UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (connection.valid()) answer(connection.get());
  }
}

void Primary::answer(int connection) {
  const auto peer = peer_of(connection);
  if (!peer || !peer_allowed(*peer, owner_)) {
    log_line("[single-instance] refused a second launch from uid " +
             (peer ? std::to_string(peer->uid) : std::string("unknown")));
    return;
  }
  set_timeouts(connection);
  const auto request = receive_all(connection, kMaxRequest);
  std::optional<Launch> launch = request ? parse_launch(*request) : std::nullopt;
  if (!launch) {
    log_line("[single-instance] ignored a second launch that could not be read");
    return;
  }
  on_second_launch_(std::move(*launch));
  send_all(connection, kAcknowledgement);
}

std::expected<Acquired, std::string> acquire(const std::filesystem::path& folder, const Launch& launch,
                                             SecondLaunchHandler on_second_launch, uid_t owner) {
  if (auto prepared = internal::ensure_private_folder(folder); !prepared) return std::unexpected(prepared.error());
  const std::filesystem::path socket_path = folder / kSocketName;
  const auto deadline = std::chrono::steady_clock::now() + kAcquireLimit;
  std::string error;
  for (;;) {
    UniqueFd lock(::open((folder / kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.valid()) return std::unexpected(system_error((folder / kLockName).string()));
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      auto primary = listen_as_primary(std::move(lock), socket_path, owner, std::move(on_second_launch));
      if (!primary) return std::unexpected(primary.error());
      return Acquired(std::move(*primary));
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return std::unexpected(system_error("flock"));
    // Taken: hand over, unless the holder is still starting (or already leaving) and not listening.
    const Handover handover = hand_over(socket_path, launch, owner, error);
    if (handover == Handover::kDone) return Acquired(Forwarded{});
    if (handover == Handover::kFailed) return std::unexpected(error);
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::unexpected("the running instance never answered: " + error);
    }
    std::this_thread::sleep_for(kAcquireRetry);
  }
}

}  // namespace ombrix_platform::single_instance
