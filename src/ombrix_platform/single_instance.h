#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "ombrix_platform/internal/unique_fd.h"

// One running instance per folder. The first launch holds "instance.lock"
// (flock, released when the process ends however it ends) and listens on
// "instance.sock", a Unix socket of mode 0600 in the same 0700 folder. A later
// launch finds the lock taken, hands its arguments and working folder to the
// first over the socket, and then exits. Each side checks the other's user
// (SO_PEERCRED) before it uses a byte the other sent.
namespace ombrix_platform::single_instance {

struct Launch {
  std::vector<std::string> args;
  std::string cwd;
  bool operator==(const Launch&) const = default;
};

// Called on the listener's own thread for each second launch.
using SecondLaunchHandler = std::function<void(Launch)>;

// Whether a peer with these credentials may be listened to: only a process
// of the user `owner` may.
bool peer_allowed(const ucred& peer, uid_t owner);

// The first instance: listens for second launches until it is destroyed,
// then removes its socket and lets the lock go.
class Primary {
 public:
  Primary(internal::UniqueFd lock, internal::UniqueFd listener, internal::UniqueFd stop,
          std::filesystem::path socket_path, uid_t owner, SecondLaunchHandler on_second_launch);
  Primary(const Primary&) = delete;
  Primary& operator=(const Primary&) = delete;
  ~Primary();

 private:
  void serve();
  void answer(int connection);

  internal::UniqueFd lock_;
  internal::UniqueFd listener_;
  internal::UniqueFd stop_;
  std::filesystem::path socket_path_;
  uid_t owner_;
  SecondLaunchHandler on_second_launch_;
  std::jthread thread_;
};

// This launch's arguments reached the running instance: the caller exits 0.
struct Forwarded {};

using Acquired = std::variant<std::unique_ptr<Primary>, Forwarded>;

// Becomes the first instance in `folder` (created 0700 when missing), or
// hands `launch` to the one that is. `owner` is the user whose processes are
// trusted: this process's own. A text when neither can be done (the folder
// unusable, or a running instance that never answers).
std::expected<Acquired, std::string> acquire(const std::filesystem::path& folder, const Launch& launch,
                                             SecondLaunchHandler on_second_launch, uid_t owner = ::geteuid());

}  // namespace ombrix_platform::single_instance
