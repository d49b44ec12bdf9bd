#pragma once

#include <filesystem>

namespace ombrix_memory::testing {

// Relative paths resolve against the working folder, which this moves for one
// scope and then puts back.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::filesystem::path& to) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(to);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;
  ~WorkingFolder() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

}  // namespace ombrix_memory::testing
