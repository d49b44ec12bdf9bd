#include "ombrix_platform/keychain/secret_service_keychain.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <thread>

#include "ombrix_base/testing/temp_dir.h"
#include "ombrix_platform/internal/unique_fd.h"
#include "ombrix_platform/keychain/test_contract.h"
#include "ombrix_platform/process.h"

namespace ombrix_platform::keychain {
namespace {

using internal::UniqueFd;

// A bus that starts nothing on demand: only the daemon the test starts answers.
constexpr const char* kBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=@DIR@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    if (::access((folders.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// The first line the descriptor gives within the time limit.
std::optional<std::string> read_line(int fd, std::chrono::milliseconds limit) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 50) <= 0) continue;
    char c = 0;
    if (::read(fd, &c, 1) != 1) return std::nullopt;
    if (c == '\n') return line;
    line.push_back(c);
  }
  return std::nullopt;
}

// A Secret Service of the test's own: a private session bus with a GNOME
// Keyring daemon on it, whose login keyring is created and unlocked, all in a
// temporary home. The process environment points at them while it lives.
// `start` says why when they cannot be started here (the caller skips).
class PrivateSecretService {
 public:
  PrivateSecretService() = default;
  PrivateSecretService(const PrivateSecretService&) = delete;
  PrivateSecretService& operator=(const PrivateSecretService&) = delete;
  ~PrivateSecretService();

  std::optional<std::string> start();
  const std::filesystem::path& home() const { return dir_.path(); }

 private:
  void set_env(const std::string& name, const std::string& value);

  ombrix_base::testing::TempDir dir_;
  pid_t bus_ = -1;
  pid_t keyring_ = -1;
  std::map<std::string, std::optional<std::string>> saved_env_;
};

void PrivateSecretService::set_env(const std::string& name, const std::string& value) {
  if (!saved_env_.contains(name)) {
    const char* old = std::getenv(name.c_str());
    saved_env_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
  }
  ::setenv(name.c_str(), value.c_str(), 1);
}

std::optional<std::string> PrivateSecretService::start() {
  for (const char* program : {"dbus-daemon", "gnome-keyring-daemon"}) {
    if (!on_path(program)) return std::string(program) + " is not installed (scripts/setup installs it)";
  }
  const std::filesystem::path runtime = dir_ / "run";
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  set_env("HOME", dir_.path().string());
  set_env("XDG_DATA_HOME", (dir_ / "data").string());
  set_env("XDG_CONFIG_HOME", (dir_ / "config").string());
  set_env("XDG_RUNTIME_DIR", runtime.string());

  std::string config = kBusConfig;
  config.replace(config.find("@DIR@"), 5, runtime.string());
  std::ofstream(dir_ / "bus.conf") << config;

  int address_pipe[2];
  if (::pipe2(address_pipe, O_CLOEXEC) != 0) return "pipe failed";
  UniqueFd address_read(address_pipe[0]);
  UniqueFd address_write(address_pipe[1]);
  auto bus = process::spawn("dbus-daemon", {"--config-file=" + (dir_ / "bus.conf").string(), "--nofork",
                                            "--print-address=1"},
                            process::Streams{.out = address_write.get()});
  if (!bus) return "dbus-daemon did not start: " + bus.error();
  bus_ = *bus;
  address_write.reset();
  auto address = read_line(address_read.get(), std::chrono::seconds(10));
  if (!address || address->empty()) return "dbus-daemon gave no address";
  set_env("DBUS_SESSION_BUS_ADDRESS", *address);

  int password_pipe[2];
  if (::pipe2(password_pipe, O_CLOEXEC) != 0) return "pipe failed";
  UniqueFd password_read(password_pipe[0]);
  UniqueFd password_write(password_pipe[1]);
  auto keyring = process::spawn("gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets"},
                                process::Streams{.in = password_read.get()});
  if (!keyring) return "gnome-keyring-daemon did not start: " + keyring.error();
  keyring_ = *keyring;
  password_read.reset();
  constexpr std::string_view kPassword = "test-login-password";
  if (::write(password_write.get(), kPassword.data(), kPassword.size()) != static_cast<ssize_t>(kPassword.size())) {
    return "the keyring's password could not be given";
  }
  password_write.reset();

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string last_error;
  while (std::chrono::steady_clock::now() < deadline) {
    auto connected = SecretServiceKeychain::connect();
    if (connected) return std::nullopt;
    last_error = connected.error();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "the keyring never answered on the private bus: " + last_error;
}

PrivateSecretService::~PrivateSecretService() {
  // libsecret keeps its connection to the service for the process; later
  // tests in this process must not find one to a bus that is gone.
  if (void* library = ::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_NOLOAD)) {
    if (auto disconnect = reinterpret_cast<void (*)()>(::dlsym(library, "secret_service_disconnect"))) disconnect();
    ::dlclose(library);
  }
  // GLib's shared session-bus connection raises SIGTERM in this process when
  // its bus goes away: the test is over by then, so that signal is ignored,
  // and given the time to come before anything else runs.
  ::signal(SIGTERM, SIG_IGN);
  for (pid_t child : {keyring_, bus_}) {
    if (child <= 0) continue;
    ::kill(child, SIGTERM);
    (void)process::wait_for(child);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (const auto& [name, value] : saved_env_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

// Locks the session's default keyring, as the desktop does when the user locks
// the screen; false when it cannot.
bool lock_default_keyring() {
  void* library = ::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return false;
  using GetService = void* (*)(int flags, void* cancellable, void** error);
  using ForAlias = void* (*)(void* service, const char* alias, int flags, void* cancellable, void** error);
  using Lock = int (*)(void* service, void* objects, void* cancellable, void** locked, void** error);
  using Append = void* (*)(void* list, void* data);
  using Free = void (*)(void* list);
  auto get_service = reinterpret_cast<GetService>(::dlsym(library, "secret_service_get_sync"));
  auto for_alias = reinterpret_cast<ForAlias>(::dlsym(library, "secret_collection_for_alias_sync"));
  auto lock = reinterpret_cast<Lock>(::dlsym(library, "secret_service_lock_sync"));
  auto append = reinterpret_cast<Append>(::dlsym(library, "g_list_append"));
  auto free_list = reinterpret_cast<Free>(::dlsym(library, "g_list_free"));
  auto unref = reinterpret_cast<Free>(::dlsym(library, "g_object_unref"));
  bool locked = false;
  if (get_service && for_alias && lock && append && free_list && unref) {
    void* service = get_service(0, nullptr, nullptr);
    void* collection = service != nullptr ? for_alias(service, "default", 0, nullptr, nullptr) : nullptr;
    if (collection != nullptr) {
      void* objects = append(nullptr, collection);
      locked = lock(service, objects, nullptr, nullptr, nullptr) == 1;
      free_list(objects);
      unref(collection);
    }
    if (service != nullptr) unref(service);
  }
  ::dlclose(library);
  return locked;
}

// One test, one private service: GLib keeps its session-bus connection for the
// life of the process, so a second bus in the same process would not be reached.
TEST(SecretServiceKeychain, KeepsItemsInTheSessionKeyringAndNeverPromptsWhenToldNot) {
  PrivateSecretService service;
  if (auto reason = service.start()) GTEST_SKIP() << "no Secret Service could be started: " << *reason;
  auto keychain = SecretServiceKeychain::connect();
  ASSERT_TRUE(keychain.has_value()) << keychain.error();
  auto second = SecretServiceKeychain::connect();
  ASSERT_TRUE(second.has_value()) << second.error();
  expect_keychain_contract(**keychain, **second, [] {});
  // The keyring keeps its items in its own files, never in ours.
  EXPECT_TRUE(std::filesystem::exists(service.home() / "data" / "keyrings"));

  // Locked, as when the user locks the screen.
  ASSERT_EQ((*keychain)->add("svc", "key", Secret("value")), kSuccess);
  ASSERT_TRUE(lock_default_keyring());

  EXPECT_EQ((*keychain)->read("svc", "key", Prompt::kForbidden).error(), kInteractionNotAllowed);

  // Nothing can show a prompt here: the read must fail, not wait for an answer.
  auto answer = std::make_shared<std::promise<std::expected<Secret, Status>>>();
  auto answered = answer->get_future();
  std::thread([answer, &keychain = **keychain] { answer->set_value(keychain.read("svc", "key", Prompt::kAllowed)); })
      .detach();
  ASSERT_EQ(answered.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_FALSE(answered.get().has_value());
}

}  // namespace
}  // namespace ombrix_platform::keychain
