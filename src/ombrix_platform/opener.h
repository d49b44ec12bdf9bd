#pragma once

#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Opens a file, a folder or a web address with the user's preferred program.
namespace ombrix_platform::opener {

// The target unchanged, or why it cannot be opened: empty, holding a NUL, or
// beginning with "-", which the opener would read as one of its options (a
// path that begins so is given as "./-..." by its caller).
std::expected<std::string, std::string> checked_target(std::string_view target);

class Opener {
 public:
  virtual ~Opener() = default;
  // Starts opening and returns at once; the opener keeps none of our streams.
  virtual std::expected<void, std::string> open(std::string_view target) = 0;
  // Opens and waits for the opener to end; its exit status.
  virtual std::expected<int, std::string> open_and_wait(std::string_view target) = 0;
};

// Runs `xdg-open` with the target as its one argument, through posix_spawn:
// no shell ever reads the target.
class XdgOpener final : public Opener {
 public:
  // `program` is found in PATH when it has no slash.
  explicit XdgOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
  std::expected<void, std::string> open(std::string_view target) override;
  std::expected<int, std::string> open_and_wait(std::string_view target) override;

 private:
  std::string program_;
};

// Records the targets it is given and answers a scripted status or failure.
// Safe to share between threads.
class RecordingOpener final : public Opener {
 public:
  std::expected<void, std::string> open(std::string_view target) override;
  std::expected<int, std::string> open_and_wait(std::string_view target) override;
  // The exit status every later open_and_wait answers.
  void answer(int status);
  // From now on every open fails with `reason` (none: opens again).
  void fail_with(std::optional<std::string> reason);
  std::vector<std::string> opened() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
  int status_ = 0;
  std::optional<std::string> failure_;
};

}  // namespace ombrix_platform::opener
