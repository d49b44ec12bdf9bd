#include "ombrix_memory/backup/error.h"

namespace ombrix_memory::backup {

std::string_view to_string(BackupError error) {
  switch (error) {
    case BackupError::Directory:
      return "directory";
    case BackupError::Permission:
      return "permission";
    case BackupError::Copy:
      return "copy";
    case BackupError::Deadline:
      return "deadline";
    case BackupError::Verification:
      return "verification";
    case BackupError::Publish:
      return "publish";
  }
  return "publish";
}

}  // namespace ombrix_memory::backup
