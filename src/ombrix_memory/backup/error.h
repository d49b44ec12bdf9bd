#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

namespace ombrix_memory::backup {

// Why a backup operation failed. The texts appear in logs and in the backup
// health shown to the user, so they never change.
enum class BackupError : uint8_t {
  Directory,     // the folder cannot be listed, or a shared set of the coordinator is unusable
  Permission,    // a file is not a private regular file with one link, or cannot be examined
  Copy,          // the snapshot cannot be prepared, copied or closed
  Deadline,      // the copy ran out of time, or the source stayed busy too long
  Verification,  // a snapshot cannot be shown to be sound
  Publish,       // the snapshot cannot be made durable and visible, or a rename failed
};

// "directory", "permission", "copy", "deadline", "verification", "publish".
std::string_view to_string(BackupError error);

inline std::ostream& operator<<(std::ostream& out, BackupError error) { return out << to_string(error); }

}  // namespace ombrix_memory::backup
