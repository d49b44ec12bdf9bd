#include "ombrix_platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>
#include <thread>

#include "ombrix_platform/internal/unique_fd.h"

extern char** environ;

namespace ombrix_platform::process {

std::filesystem::path running_executable() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

namespace {

// Our environment with `settings` in place of the variables they name.
std::vector<std::string> environment_with(const std::vector<EnvSetting>& settings) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const EnvSetting& setting : settings) replaced = replaced || setting.name == name;
    if (!replaced) entries.emplace_back(text);
  }
  for (const EnvSetting& setting : settings) entries.push_back(setting.name + "=" + setting.value);
  return entries;
}

}  // namespace

std::expected<pid_t, std::string> spawn(const std::string& program, const std::vector<std::string>& arguments,
                                        Streams streams, const std::vector<EnvSetting>& settings) {
  internal::UniqueFd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null.valid()) return std::unexpected(std::string("cannot open /dev/null: ") + ::strerror(errno));

  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  const int targets[] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
  const int sources[] = {streams.in, streams.out, streams.err};
  for (int i = 0; i < 3; ++i) {
    ::posix_spawn_file_actions_adddup2(&actions, sources[i] >= 0 ? sources[i] : null.get(), targets[i]);
  }

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  std::vector<std::string> environment = environment_with(settings);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t child = -1;
  const int error = ::posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return std::unexpected(program + ": " + ::strerror(error));
  return child;
}

std::expected<int, std::string> wait_for(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(std::string("waitpid: ") + ::strerror(errno));
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

void reap_when_done(pid_t child) {
  std::thread([child] { (void)wait_for(child); }).detach();
}

}  // namespace ombrix_platform::process
