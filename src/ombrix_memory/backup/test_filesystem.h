#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "ombrix_memory/backup/filesystem.h"

namespace ombrix_memory::backup::testing {

// The real disk, except where a test makes an operation fail or runs its own
// code first: the stand-in for a disk that fills up, a folder that cannot be
// flushed, or a file that changes under the code.
class FaultyFilesystem final : public BackupFilesystem {
 public:
  enum class Op {
    EnsurePrivateDirectory,
    Canonicalize,
    ReservePrivateFile,
    Metadata,
    SyncFile,
    Rename,
    SyncDirectory,
    Entries,
    RemoveFile
  };

  // Makes calls of `op` fail with `error`: every call whose (first) path
  // `matches` accepts, or every call when it is empty; only the first `times`
  // of them when given.
  void fail(Op op, std::errc error, std::function<bool(const std::filesystem::path&)> matches = {},
            std::optional<int> times = std::nullopt) {
    std::lock_guard lock(mutex_);
    rules_.push_back({op, std::make_error_code(error), std::move(matches), times});
  }
  // Runs `hook` with the (first) path before every call of `op`.
  void before(Op op, std::function<void(const std::filesystem::path&)> hook) {
    std::lock_guard lock(mutex_);
    hooks_[op] = std::move(hook);
  }
  // Changes what `metadata` reports for a path, after the disk answered.
  void adjust_metadata(std::function<void(const std::filesystem::path&, FileMetadata&)> adjust) {
    std::lock_guard lock(mutex_);
    adjust_ = std::move(adjust);
  }
  void heal() {
    std::lock_guard lock(mutex_);
    rules_.clear();
    hooks_.clear();
    adjust_ = nullptr;
  }
  int calls(Op op) const {
    std::lock_guard lock(mutex_);
    auto found = calls_.find(op);
    return found == calls_.end() ? 0 : found->second;
  }

  std::expected<void, std::error_code> ensure_private_directory(const std::filesystem::path& path) override {
    if (auto error = fault(Op::EnsurePrivateDirectory, path)) return std::unexpected(*error);
    return disk_.ensure_private_directory(path);
  }
  std::expected<std::filesystem::path, std::error_code> canonicalize(const std::filesystem::path& path) override {
    if (auto error = fault(Op::Canonicalize, path)) return std::unexpected(*error);
    return disk_.canonicalize(path);
  }
  std::expected<OpenFile, std::error_code> reserve_private_file(const std::filesystem::path& path) override {
    if (auto error = fault(Op::ReservePrivateFile, path)) return std::unexpected(*error);
    return disk_.reserve_private_file(path);
  }
  std::expected<FileMetadata, std::error_code> metadata(const std::filesystem::path& path) override {
    if (auto error = fault(Op::Metadata, path)) return std::unexpected(*error);
    auto found = disk_.metadata(path);
    std::lock_guard lock(mutex_);
    if (found && adjust_) adjust_(path, *found);
    return found;
  }
  std::expected<void, std::error_code> sync_file(const std::filesystem::path& path) override {
    if (auto error = fault(Op::SyncFile, path)) return std::unexpected(*error);
    return disk_.sync_file(path);
  }
  std::expected<void, std::error_code> rename(const std::filesystem::path& from,
                                              const std::filesystem::path& to) override {
    if (auto error = fault(Op::Rename, from)) return std::unexpected(*error);
    return disk_.rename(from, to);
  }
  std::expected<void, std::error_code> sync_directory(const std::filesystem::path& path) override {
    if (auto error = fault(Op::SyncDirectory, path)) return std::unexpected(*error);
    return disk_.sync_directory(path);
  }
  std::expected<std::vector<std::filesystem::path>, std::error_code> entries(
      const std::filesystem::path& path) override {
    if (auto error = fault(Op::Entries, path)) return std::unexpected(*error);
    return disk_.entries(path);
  }
  std::expected<void, std::error_code> remove_file(const std::filesystem::path& path) override {
    if (auto error = fault(Op::RemoveFile, path)) return std::unexpected(*error);
    return disk_.remove_file(path);
  }

 private:
  struct Rule {
    Op op;
    std::error_code error;
    std::function<bool(const std::filesystem::path&)> matches;
    std::optional<int> times;
  };

  // Counts the call, runs the hook, and answers the error of the first rule that applies.
  std::optional<std::error_code> fault(Op op, const std::filesystem::path& path) {
    std::function<void(const std::filesystem::path&)> hook;
    {
      std::lock_guard lock(mutex_);
      ++calls_[op];
      if (auto found = hooks_.find(op); found != hooks_.end()) hook = found->second;
    }
    if (hook) hook(path);
    std::lock_guard lock(mutex_);
    for (Rule& rule : rules_) {
      if (rule.op != op || (rule.matches && !rule.matches(path)) || rule.times == 0) continue;
      if (rule.times) --*rule.times;
      return rule.error;
    }
    return std::nullopt;
  }

  RealFilesystem disk_;
  mutable std::mutex mutex_;
  std::vector<Rule> rules_;
  std::map<Op, std::function<void(const std::filesystem::path&)>> hooks_;
  std::function<void(const std::filesystem::path&, FileMetadata&)> adjust_;
  std::map<Op, int> calls_;
};

}  // namespace ombrix_memory::backup::testing
