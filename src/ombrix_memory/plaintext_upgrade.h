#pragma once

#include <expected>
#include <filesystem>

#include "ombrix_memory/db_key.h"
#include "ombrix_memory/error.h"

namespace ombrix_memory {

// True exactly when the path is a regular file that can be read and starts with
// the 16-byte header of an unencrypted SQLite database. Any doubt (missing,
// short, unreadable, a FIFO, device or folder) is false, and nothing blocks.
bool is_plaintext_db(const std::filesystem::path& path);

// Writes an encrypted copy of the plaintext database at `target`. Only reads the
// plaintext database; on failure a partial copy may be left for the caller to discard.
std::expected<void, MemoryError> encrypt_existing(const std::filesystem::path& plaintext,
                                                  const std::filesystem::path& target, const DbKey& key);

}  // namespace ombrix_memory
