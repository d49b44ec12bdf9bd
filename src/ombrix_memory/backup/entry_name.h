#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace ombrix_memory::backup {

// What a file in the backups folder is, read from its name alone.
enum class EntryKind : uint8_t {
  Final,      // "backup-<ms>-<token>[G<generation>].db": a published or set-aside snapshot
  SideFile,   // a final name followed by "-" and lower-case letters ("-wal", "-shm", "-journal")
  Temporary,  // ".backup-<ms>-<token>.tmp", optionally followed by "-" and lower-case letters
};

// The parsed name of a backup entry. Everything the backup code knows about a
// snapshot is in its name: there is no index beside the files.
struct EntryName {
  // The timestamp as written, "-", and the token without its generation part
  // (an "M" part and a trailing "R" stay). A snapshot's final file, side files
  // and temporary file share it.
  std::string key;
  // The schema version a pre-upgrade copy was taken for (the "M" part).
  std::optional<uint32_t> migration_target;
  int64_t timestamp_ms = 0;
  uint64_t generation = 0;  // 0 when the name has none; temporary names never have one
  bool set_aside = false;   // a pre-upgrade copy set aside after failing verification ("M" part and "R")
  EntryKind kind = EntryKind::Final;

  bool operator==(const EntryName&) const = default;
};

// The backup entry `path`'s last component names, or nothing for any other
// file; a name that is not UTF-8 is never an entry. Files that are not entries
// are never touched by listing, pruning or wiping.
std::optional<EntryName> classify_entry(const std::filesystem::path& path);

}  // namespace ombrix_memory::backup
