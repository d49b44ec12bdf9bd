#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace ombrix_platform::process {

// The path of this process's executable file; empty when the system does not tell.
std::filesystem::path running_executable();

// The standard streams of a child: a descriptor of this process, or -1 for /dev/null.
struct Streams {
  int in = -1;
  int out = -1;
  int err = -1;
};

// An environment variable the child gets in place of ours.
struct EnvSetting {
  std::string name;
  std::string value;
};

// Starts `program` (looked up in PATH when it has no slash) with `arguments`
// as its argument vector after the program name: no shell ever reads them.
// The child gets `streams` and this process's environment with `settings`
// applied (our own descriptors are opened close-on-exec and stay here). The
// child's id, or a text saying why it could not start.
std::expected<pid_t, std::string> spawn(const std::string& program, const std::vector<std::string>& arguments,
                                        Streams streams = {}, const std::vector<EnvSetting>& settings = {});

// Waits for the child and answers its exit status (128 + the signal number
// when a signal ended it), or a text when it cannot be waited for.
std::expected<int, std::string> wait_for(pid_t child);

// Reaps the child on a thread of its own once it ends, so a child nobody
// waits for leaves no zombie behind.
void reap_when_done(pid_t child);

}  // namespace ombrix_platform::process
